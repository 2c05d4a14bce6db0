// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"

#include "support/FixtureTree.h"
#include "support/Mounts.h"
#include "support/TrashHome.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace tf;
using namespace tf::test;

namespace {


// Answers Cancel in the progress dialog once `cancelAt` files are done.
class CancellingDialogs : public ScriptedDialogs
{
public:
    int cancelAt = -1;
    bool progressStep(int done) override { return done != cancelAt; }
};

bool exists(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

QByteArray contents(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("(cannot be read)");
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}
QByteArray contents(const QString &path) { return contents(QFile::encodeName(path)); }

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QString uid() { return QString::number(::getuid()); }

// A complete record: the recorded path, percent-encoded with '/' kept, and a local deletion
// time of the form YYYY-MM-DDThh:mm:ss.
void expectRecord(const QByteArray &infoFile, const QByteArray &recordedPath)
{
    const QByteArray record = contents(infoFile);
    const QRegularExpression form(QStringLiteral(
        "^\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
    const auto m = form.match(QString::fromLatin1(record));
    ASSERT_TRUE(m.hasMatch()) << infoFile.toStdString() << ": " << record.toStdString();
    EXPECT_EQ(record.size(), m.capturedLength(0)); // nothing but ASCII
    EXPECT_EQ(QByteArray::fromPercentEncoding(m.captured(1).toLatin1()), recordedPath);
    EXPECT_EQ(m.captured(1).toLatin1(), recordedPath.toPercentEncoding("/"));
}
void expectRecord(const QString &infoFile, const QByteArray &recordedPath)
{
    expectRecord(QFile::encodeName(infoFile), recordedPath);
}

// Ends the test program with a message when the call it guards does not return within a
// minute (a trash that loops for ever).
class Watchdog
{
public:
    Watchdog()
    {
        std::signal(SIGALRM, [](int) {
            const char text[] = "The trash operation did not return: it hangs.\n";
            (void)!::write(2, text, sizeof text - 1);
            Mounts::undoAll(); // the destructors will not run
            ::_exit(1);
        });
        ::alarm(60);
    }
    ~Watchdog() { ::alarm(0); }
};

// Fills the file system of `folder` until nothing more fits.
void fill(const QString &folder)
{
    QFile f(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush())
        ;
    QByteArray byte(1, 'x');
    while (f.write(byte) == 1 && f.flush())
        ;
}

// How a case is brought about: through the file system itself or through the fault seam.
enum class Way { Real, Seam };
const char *nameOf(Way w) { return w == Way::Real ? "real" : "seam"; }

// Clears the trash's fault seam when the test ends.
struct SeamReset
{
    ~SeamReset() { TrashFaults::clear(); }
};

// The operation, ended with a message should it not return within a minute.
ShellResult deleteGuarded(const QStringList &paths)
{
    Watchdog watchdog;
    return DeleteToTrash(paths);
}

// Makes the folder `top` the top folder of another file system than the home trash's: a small
// tmpfs mounted there, or the seam saying so. False (with a note) where this process may not
// mount; the seam then shows the case.
bool anotherFileSystem(Way way, Mounts &mounts, const QString &top, const TrashHome &home,
                       const std::string &label)
{
    QDir().mkpath(top);
    if (way == Way::Real) {
        if (mounts.tmpfs(top, "1m"))
            return true;
        std::cout << "[ note ] " << label << ": this process may not mount; the seam shows it\n";
        return false;
    }
    // The home trash's rename says "another file system".
    TrashFaults::setTopFolder(QFile::encodeName(top));
    TrashFaults::failMove(QFile::encodeName(home.trash()), EXDEV);
    return true;
}

} // namespace

namespace {

void removeFile(const QByteArray &path) { ::unlink(path.constData()); }
void replaceFile(const QByteArray &path)
{
    const QByteArray fresh = path + ".new";
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    (void)!::write(fd, "new", 3);
    ::close(fd);
    ::rename(fresh.constData(), path.constData());
}

// One call of the shell's delete operation on a small tree in a home of its own: what is
// listed, how the question is answered, and what the operation leaves.
struct DeleteCase
{
    const char *name;
    const char *tree;
    QStringList listed;                     // names in the tree, in the order given
    Answer answer;                          // to the question
    int cancelAt;                           // Cancel in the progress dialog once this many are
                                            // done; -1 for never
    void (*beforeMove)(const QByteArray &); // run by the seam just before each move, or nullptr
    bool fails;                             // the result's code is not 0
    bool aborted;
    QStringList trashed;                    // the names in the home trash, each with its record
    QStringList kept;                       // the names still in the tree (a listed name that is
                                            // not here is gone)
    QString question;                       // the question asked; empty where none is
    const char *errorAt;                    // the file the error names; nullptr for no error
    const char *reason;                     // what the error says of it
    std::function<void(const FixtureTree &, const TrashHome &)> more; // what else holds
};

void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.name; }

class DeleteCases : public ::testing::TestWithParam<DeleteCase>
{
};

} // namespace

TEST_P(DeleteCases, LeaveTheTreeTheTrashAndTheMessagesAsListed)
{
    const DeleteCase &c = GetParam();
    SeamReset reset;
    TrashHome home;
    FixtureTree tree(QString::fromUtf8(c.tree));
    if (c.beforeMove)
        TrashFaults::beforeMove(c.beforeMove);
    CancellingDialogs dialogs;
    dialogs.answer(c.answer);
    dialogs.cancelAt = c.cancelAt;
    QStringList listed;
    for (const QString &n : c.listed)
        listed.append(tree.path(n));

    const ShellResult r = DeleteToTrash(listed);

    EXPECT_EQ(r.code != 0, c.fails) << r.code;
    EXPECT_EQ(r.aborted, c.aborted);
    EXPECT_EQ(home.trashed(), c.trashed);
    QStringList records;
    for (const QString &n : c.trashed)
        records.append(n + QStringLiteral(".trashinfo"));
    EXPECT_EQ(home.infos(), records);
    for (const QString &n : c.listed)
        EXPECT_EQ(exists(tree.path(n)), c.kept.contains(n)) << n.toStdString();
    for (const QString &n : c.kept)
        EXPECT_TRUE(exists(tree.path(n))) << n.toStdString();

    if (c.question.isEmpty()) {
        EXPECT_TRUE(dialogs.messages().isEmpty());
    } else {
        ASSERT_EQ(dialogs.messages().size(), c.errorAt ? 2 : 1);
        EXPECT_EQ(dialogs.messages()[0].text, c.question);
        EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
        // The progress dialog comes up for more than one file only.
        EXPECT_EQ(dialogs.progressBegun(), c.answer == Answer::Yes && c.listed.size() > 1 ? 1 : 0);
    }
    if (c.errorAt) {
        ASSERT_EQ(dialogs.messages().size(), 2);
        const auto &error = dialogs.messages()[1];
        EXPECT_EQ(error.text, QStringLiteral("Cannot move '%1' to the trash: %2")
                                  .arg(tree.path(QString::fromUtf8(c.errorAt)),
                                       QString::fromUtf8(c.reason)));
        EXPECT_EQ(error.title, QStringLiteral("Error Deleting File"));
        EXPECT_EQ(error.icon, Icon::Critical);
    }
    if (c.more)
        c.more(tree, home);
}

const DeleteCase DeleteCaseList[] = {
    {"MovesTheListedFilesIntoTheHomeTrashAndNothingElse", "a.txt=1\nsub/.hidden\nkeep.txt=3",
     {"a.txt", "sub/.hidden"}, Answer::Yes, -1, nullptr, false, false, {".hidden", "a.txt"},
     {"keep.txt", "sub"}, "Are you sure you want to move these 2 files to the trash?", nullptr,
     nullptr,
     [](const FixtureTree &tree, const TrashHome &home) {
         QFile info(home.dataHome() + QStringLiteral("/Trash/info/a.txt.trashinfo"));
         ASSERT_TRUE(info.open(QIODevice::ReadOnly));
         EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(tree.path(QStringLiteral("a.txt")))));
     }},
    {"AsksByNameForOneFile", "only one.txt", {"only one.txt"}, Answer::Yes, -1, nullptr, false,
     false, {"only one.txt"}, {}, "Are you sure you want to move 'only one.txt' to the trash?",
     nullptr, nullptr, nullptr},
    {"NoMovesNothingAndReportsTheAbort", "a\nb", {"a", "b"}, Answer::No, -1, nullptr, false, true,
     {}, {"a", "b"}, "Are you sure you want to move these 2 files to the trash?", nullptr, nullptr,
     nullptr},
    {"AnEmptyListAsksNothing", "", {}, Answer::Yes, -1, nullptr, false, false, {}, {}, "", nullptr,
     nullptr, nullptr},
    // A path that cannot be moved stops the operation: the files before it are in the trash,
    // the ones after it stay, and an error names the file.
    {"AMissingFileStopsWithAnError", "first\nfolder/inner\nlast", {"first", "missing.txt", "last"},
     Answer::Yes, -1, nullptr, true, false, {"first"}, {"last", "folder/inner"},
     "Are you sure you want to move these 3 files to the trash?", "missing.txt",
     "No such file or directory", nullptr},
    {"AFolderStopsWithAnError", "first\nfolder/inner\nlast", {"first", "folder", "last"},
     Answer::Yes, -1, nullptr, true, false, {"first"}, {"folder", "last", "folder/inner"},
     "Are you sure you want to move these 3 files to the trash?", "folder", "It is not a file.",
     nullptr},
    {"MovesALinkItselfAndNeverItsTarget", "target.txt=keep me\nlink -> target.txt\ndangling -> nowhere",
     {"link"}, Answer::Yes, -1, nullptr, false, false, {"link"}, {"target.txt"},
     "Are you sure you want to move 'link' to the trash?", nullptr, nullptr,
     [](const FixtureTree &tree, const TrashHome &home) {
         EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("target.txt"))).isFile());
         EXPECT_TRUE(QFileInfo(home.dataHome() + QStringLiteral("/Trash/files/link")).isSymLink());
     }},
    {"CancelInTheProgressDialogStopsAfterTheFileInHand", "1\n2\n3", {"1", "2", "3"}, Answer::Yes,
     1, nullptr, false, true, {"1"}, {"2", "3"},
     "Are you sure you want to move these 3 files to the trash?", nullptr, nullptr, nullptr},
    // The file is looked at again just before it is moved: one that vanished or was replaced
    // since its record was written is not moved, and its record is removed.
    {"AFileThatVanishesBeforeTheMoveIsNotMoved", "a.txt=old", {"a.txt"}, Answer::Yes, -1,
     removeFile, true, false, {}, {}, "Are you sure you want to move 'a.txt' to the trash?",
     "a.txt", "No such file or directory", nullptr},
    {"AFileReplacedBeforeTheMoveIsNotMoved", "a.txt=old", {"a.txt"}, Answer::Yes, -1, replaceFile,
     true, false, {}, {"a.txt"}, "Are you sure you want to move 'a.txt' to the trash?", "a.txt",
     "It was replaced while it was being moved.",
     [](const FixtureTree &tree, const TrashHome &) {
         EXPECT_EQ(contents(tree.path(QStringLiteral("a.txt"))), "new");
     }},
};

INSTANTIATE_TEST_SUITE_P(DeleteToTrash, DeleteCases, ::testing::ValuesIn(DeleteCaseList),
                         [](const ::testing::TestParamInfo<DeleteCase> &info) {
                             return std::string(info.param.name);
                         });

// A trash folder that cannot take the file (info/ or files/ not writable, a full disk) leaves
// every listed file where it was, leaves no record behind, names the file and the reason, and
// returns: it never loops, and never reports success with an empty record.
TEST(DeleteToTrash, ATrashThatCannotTakeTheFileLeavesItInPlaceAndSaysWhy)
{
    struct Case
    {
        const char *what;
        const char *reason; // %1 is the home trash folder
    };
    const Case cases[] = {
        {"info/ read-only", "The trash record cannot be created in '%1/info': Read-only file system"},
        {"files/ read-only", "It cannot be moved into '%1/files': Operation not permitted"},
        {"full disk", "The trash record cannot be written in '%1/info': No space left on device"},
    };
    for (const Case &c : cases) {
        for (Way way : {Way::Real, Way::Seam}) {
            const std::string label = std::string(c.what) + ", " + nameOf(way);
            SeamReset reset;
            QTemporaryDir scratch;
            Mounts mounts;
            const QString disk = scratch.path() + QStringLiteral("/disk");
            QDir().mkpath(disk);
            const bool full = std::string(c.what) == "full disk";
            if (full && way == Way::Real && !mounts.tmpfs(disk, "64k")) {
                std::cout << "[ note ] " << label << ": this process may not mount; the seam shows it\n";
                continue;
            }
            // The home and the files on one file system (the small one for the full disk).
            TrashHome home(disk);
            Mounts locks; // undone before the home is removed
            for (const char *part : {"/files", "/info"})
                ASSERT_TRUE(QDir().mkpath(home.trash() + QLatin1String(part)));
            const QString a = disk + QStringLiteral("/tree/a.txt");
            const QString b = disk + QStringLiteral("/tree/b.txt");
            writeFile(a, "alpha");
            writeFile(b, "beta");
            const QByteArray trash = QFile::encodeName(home.trash());

            bool made = true;
            if (way == Way::Real) {
                if (std::string(c.what) == "info/ read-only")
                    made = locks.readOnly(home.trash() + QStringLiteral("/info"));
                else if (std::string(c.what) == "files/ read-only")
                    made = locks.immutable(home.trash() + QStringLiteral("/files"));
                else
                    fill(disk);
            } else if (std::string(c.what) == "info/ read-only") {
                TrashFaults::failInfoCreate(trash, EROFS);
            } else if (std::string(c.what) == "files/ read-only") {
                TrashFaults::failMove(trash, EPERM);
            } else {
                TrashFaults::failInfoWrite(10, ENOSPC);
            }
            if (!made) {
                std::cout << "[ note ] " << label << ": this process may not mount or set flags; the seam shows it\n";
                continue;
            }

            ScriptedDialogs dialogs;
            dialogs.answer(Answer::Yes);
            const ShellResult r = deleteGuarded({a, b});

            EXPECT_NE(r.code, 0) << label;
            EXPECT_FALSE(r.aborted) << label;
            EXPECT_EQ(contents(a), "alpha") << label;
            EXPECT_EQ(contents(b), "beta") << label;
            EXPECT_EQ(home.trashed(), QStringList()) << label;
            EXPECT_EQ(home.infos(), QStringList()) << label;
            ASSERT_EQ(dialogs.messages().size(), 2) << label;
            EXPECT_EQ(dialogs.messages()[1].text,
                      QStringLiteral("Cannot move '%1' to the trash: %2")
                          .arg(a, QString::fromLatin1(c.reason).arg(home.trash()))) << label;
            EXPECT_EQ(dialogs.messages()[1].title, QStringLiteral("Error Deleting File")) << label;
        }
    }
}

// A name the trash holds already (a file with its record, a record alone, a file alone) is
// kept; the new file gets a numbered name and a record of its own.
TEST(DeleteToTrash, ANameTheTrashHoldsAlreadyGetsANumberedName)
{
    const struct { const char *name, *numbered; } names[] = {
        {"a.txt", "a.2.txt"}, {"archive", "archive.2"}, {".hidden", ".hidden.2"},
        {"x.tar.gz", "x.tar.2.gz"},
    };
    enum Held { FileAndRecord, RecordOnly, FileOnly };
    for (const auto &n : names) {
        for (Held held : {FileAndRecord, RecordOnly, FileOnly}) {
            const std::string label = std::string(n.name) + " held as " + std::to_string(held);
            TrashHome home;
            const QString name = QString::fromLatin1(n.name);
            FixtureTree tree(QStringLiteral("first/%1=one\nsecond/%1=two").arg(name));
            const QString first = tree.path(QStringLiteral("first/") + name);
            const QString second = tree.path(QStringLiteral("second/") + name);
            ScriptedDialogs dialogs;
            dialogs.answer(Answer::Yes);
            ASSERT_EQ(DeleteToTrash({first}).code, 0) << label;
            const QString info = home.trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
            const QByteArray firstRecord = contents(info);
            if (held == RecordOnly) {
                ASSERT_TRUE(QFile::remove(home.trash() + QStringLiteral("/files/") + name));
            }
            if (held == FileOnly) {
                ASSERT_TRUE(QFile::remove(info));
            }

            dialogs.answer(Answer::Yes);
            const ShellResult r = DeleteToTrash({second});

            EXPECT_EQ(r.code, 0) << label;
            const QString numbered = QString::fromLatin1(n.numbered);
            EXPECT_FALSE(exists(second)) << label;
            EXPECT_EQ(contents(home.trash() + QStringLiteral("/files/") + numbered), "two") << label;
            expectRecord(home.trash() + QStringLiteral("/info/") + numbered + QStringLiteral(".trashinfo"),
                         QFile::encodeName(second));
            if (held != FileOnly) {
                EXPECT_EQ(contents(info), firstRecord) << label;
            }
            if (held != RecordOnly) {
                EXPECT_EQ(contents(home.trash() + QStringLiteral("/files/") + name), "one") << label;
            }
        }
    }
}

// The record names the file's exact bytes, percent-encoded, and is complete.
TEST(DeleteToTrash, TheRecordHoldsTheExactBytesOfThePath)
{
    TrashHome home;
    FixtureTree tree;
    const QByteArray path = QFile::encodeName(tree.root()) + "/caf\xe9 50%.txt";
    const QByteArray linkPath = QFile::encodeName(tree.root()) + "/\xff link";
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
        ASSERT_EQ(::symlink("caf\xe9 50%.txt", linkPath.constData()), 0);
    }
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash(QList<QByteArray>{path, linkPath});

    EXPECT_EQ(r.code, 0);
    struct stat st;
    EXPECT_NE(::lstat(path.constData(), &st), 0);
    EXPECT_NE(::lstat(linkPath.constData(), &st), 0);
    const QByteArray trash = QFile::encodeName(home.trash());
    EXPECT_EQ(::lstat((trash + "/files/caf\xe9 50%.txt").constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(::lstat((trash + "/files/\xff link").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(trash + "/files/caf\xe9 50%.txt"), "bytes");
    expectRecord(trash + "/info/caf\xe9 50%.txt.trashinfo", path);
    expectRecord(trash + "/info/\xff link.trashinfo", linkPath);
    // Names that are not text are removed here: the temporary folders remove by text.
    for (const QByteArray &name : {QByteArray("/files/caf\xe9 50%.txt"), QByteArray("/files/\xff link"),
                                   QByteArray("/info/caf\xe9 50%.txt.trashinfo"),
                                   QByteArray("/info/\xff link.trashinfo")})
        ::unlink((trash + name).constData());
    ::unlink(path.constData());
    ::unlink(linkPath.constData());
}

namespace {

// The top-folder trash a file on another file system goes to, by what the top folder holds.
struct TopCase
{
    const char *what;
    void (*prepare)(const QString &top);
    QString trash; // relative to the top folder; %1 is the user id
};

const TopCase topCases[] = {
    {"no .Trash", [](const QString &) {}, QStringLiteral(".Trash-%1")},
    {"sticky .Trash",
     [](const QString &top) {
         QDir().mkpath(top + QStringLiteral("/.Trash"));
         ::chmod(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(), 01777);
     },
     QStringLiteral(".Trash/%1")},
    {".Trash without the sticky bit",
     [](const QString &top) {
         QDir().mkpath(top + QStringLiteral("/.Trash"));
         ::chmod(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(), 0777);
     },
     QStringLiteral(".Trash-%1")},
    {".Trash a link to a sticky folder",
     [](const QString &top) {
         QDir().mkpath(top + QStringLiteral("/elsewhere"));
         ::chmod(QFile::encodeName(top + QStringLiteral("/elsewhere")).constData(), 01777);
         QFile::link(QStringLiteral("elsewhere"), top + QStringLiteral("/.Trash"));
     },
     QStringLiteral(".Trash-%1")},
};

} // namespace

// A file on another file system than the home trash goes to the trash at the top folder of its
// own file system, with a record of its path relative to that folder; it is never copied.
TEST(DeleteToTrash, AFileOnAnotherFileSystemGoesToTheTrashOfItsTopFolder)
{
    for (const TopCase &c : topCases) {
        for (Way way : {Way::Real, Way::Seam}) {
            const std::string label = std::string(c.what) + ", " + nameOf(way);
            SeamReset reset;
            TrashHome home;
            QTemporaryDir scratch;
            Mounts mounts;
            const QString top = scratch.path() + QStringLiteral("/top");
            if (!anotherFileSystem(way, mounts, top, home, label))
                continue;
            c.prepare(top);
            const QString file = top + QStringLiteral("/sub/a b.txt");
            writeFile(file, "moved");
            ScriptedDialogs dialogs;
            dialogs.answer(Answer::Yes);

            const ShellResult r = deleteGuarded({file});

            EXPECT_EQ(r.code, 0) << label;
            ASSERT_EQ(dialogs.messages().size(), 1) << label;
            EXPECT_FALSE(exists(file)) << label;
            const QString trash = top + QLatin1Char('/') + c.trash.arg(uid());
            EXPECT_EQ(contents(trash + QStringLiteral("/files/a b.txt")), "moved") << label;
            expectRecord(trash + QStringLiteral("/info/a b.txt.trashinfo"), "sub/a b.txt");
            EXPECT_EQ(home.trashed(), QStringList()) << label;
            EXPECT_EQ(home.infos(), QStringList()) << label;
            EXPECT_EQ(QFileInfo(trash).ownerId(), ::getuid()) << label;
            struct stat st;
            if (c.trash.startsWith(QStringLiteral(".Trash-"))
                && ::stat(QFile::encodeName(trash).constData(), &st) == 0) {
                EXPECT_EQ(st.st_mode & 07777, 0700u) << label;
            }
        }
    }
}

// When no trash can take a file of another file system, the file stays where it was: it is
// never deleted without a way back, and the error says why, of the user's own trash too.
TEST(DeleteToTrash, AFileWhoseFileSystemHasNoUsableTrashStaysInPlace)
{
    for (Way way : {Way::Real, Way::Seam}) {
        SeamReset reset;
        TrashHome home;
        QTemporaryDir scratch;
        Mounts mounts;
        const QString top = scratch.path() + QStringLiteral("/top");
        if (!anotherFileSystem(way, mounts, top, home, nameOf(way)))
            continue;
        writeFile(top + QStringLiteral("/.Trash-") + uid(), "a file, not a trash folder");
        const QString file = top + QStringLiteral("/a.txt");
        writeFile(file, "stays");
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);

        const ShellResult r = deleteGuarded({file});

        EXPECT_NE(r.code, 0) << nameOf(way);
        EXPECT_EQ(contents(file), "stays") << nameOf(way);
        EXPECT_EQ(home.trashed(), QStringList()) << nameOf(way);
        EXPECT_EQ(home.infos(), QStringList()) << nameOf(way);
        ASSERT_EQ(dialogs.messages().size(), 2) << nameOf(way);
        EXPECT_EQ(dialogs.messages()[1].text,
                  QStringLiteral("Cannot move '%1' to the trash: The trash folder '%2/.Trash-%3' "
                                 "cannot be used: Not a directory. Your trash folder '%4' is on another "
                                 "file system, and a file is moved to the trash, never copied.")
                      .arg(file, top, uid(), home.trash())) << nameOf(way);
    }
}

// A file whose path is longer than PATH_MAX is moved by its exact path, and its record holds
// that whole path.
TEST(DeleteToTrash, AFileBeyondPathMaxIsMovedWithItsWholePath)
{
    TrashHome home;
    QTemporaryDir root;
    const QByteArray name(100, 'd');
    QList<int> folders{::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY)};
    QByteArray path = QFile::encodeName(root.path());
    while (path.size() <= PATH_MAX + 200) {
        ASSERT_EQ(::mkdirat(folders.last(), name.constData(), 0755), 0);
        folders.append(::openat(folders.last(), name.constData(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.last(), 0);
        path += '/' + name;
    }
    const int fd = ::openat(folders.last(), "deep.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "deep", 4), 4);
    ::close(fd);
    path += "/deep.txt";
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash(QList<QByteArray>{path});

    EXPECT_EQ(r.code, 0);
    struct stat st;
    EXPECT_NE(::fstatat(folders.last(), "deep.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(contents(home.trash() + QStringLiteral("/files/deep.txt")), "deep");
    expectRecord(home.trash() + QStringLiteral("/info/deep.txt.trashinfo"), path);
    // The chain is removed folder by folder: no path to it fits PATH_MAX.
    ::unlinkat(folders.last(), "deep.txt", 0);
    for (qsizetype i = folders.size() - 1; i > 0; --i) {
        ::close(folders[i]);
        ::unlinkat(folders[i - 1], name.constData(), AT_REMOVEDIR);
    }
    ::close(folders.first());
}

namespace {

// A home trash that someone else could change: what makes it so, done to the home before the
// file is moved, and the reason the refusal gives ("The trash folder '…' cannot be used: …").
struct UnsafeHomeCase
{
    const char *what;
    bool asRoot; // needs root (to hand a folder to another user)
    void (*prepare)(const QString &data);
    const char *reason;
};

constexpr uid_t OtherUser = 65534; // nobody

void makeFolder(const QString &path, mode_t mode)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

const UnsafeHomeCase unsafeHomeCases[] = {
    {"the trash is a link", false,
     [](const QString &data) {
         makeFolder(data + QStringLiteral("/elsewhere"), 0700);
         QFile::link(data + QStringLiteral("/elsewhere"), data + QStringLiteral("/Trash"));
     },
     "it is a symbolic link"},
    {"others may write to the trash", false,
     [](const QString &data) { makeFolder(data + QStringLiteral("/Trash"), 0777); },
     "others may write to it"},
    {"others may write to its files folder", false,
     [](const QString &data) {
         makeFolder(data + QStringLiteral("/Trash"), 0700);
         makeFolder(data + QStringLiteral("/Trash/files"), 0777);
     },
     "others may write to its files folder"},
    {"its info folder is a link", false,
     [](const QString &data) {
         makeFolder(data + QStringLiteral("/Trash"), 0700);
         makeFolder(data + QStringLiteral("/elsewhere"), 0700);
         QFile::link(data + QStringLiteral("/elsewhere"), data + QStringLiteral("/Trash/info"));
     },
     "its info folder is a symbolic link"},
    {"others may write to the data folder", false,
     [](const QString &data) { makeFolder(data, 01777); },
     "others may write to the folder that holds it"},
    {"the trash belongs to another user", true,
     [](const QString &data) {
         makeFolder(data + QStringLiteral("/Trash"), 0700);
         (void)!::chown(QFile::encodeName(data + QStringLiteral("/Trash")).constData(), OtherUser, OtherUser);
     },
     "it belongs to another user"},
    {"the data folder is a link to another user's folder", true,
     [](const QString &data) {
         const QString theirs = data + QStringLiteral("-theirs");
         makeFolder(theirs, 0700);
         makeFolder(theirs + QStringLiteral("/Trash"), 0700);
         for (const QString &p : {theirs, theirs + QStringLiteral("/Trash")})
             (void)!::chown(QFile::encodeName(p).constData(), OtherUser, OtherUser);
         QFile::link(theirs, data);
     },
     "the folder that holds it belongs to another user"},
};

} // namespace

// The home trash is used only when it is the user's own: the folder that holds it, the trash
// and its files/ and info/ parts belong to the user and nobody else may write to them, and the
// trash and its parts are no links. Otherwise the file stays, and the reason is given.
TEST(DeleteToTrash, AHomeTrashThatIsNotTheUsersOwnIsRefusedAndTheFileStays)
{
    for (const UnsafeHomeCase &c : unsafeHomeCases) {
        if (c.asRoot && ::geteuid() != 0) {
            std::cout << "[ skip ] " << c.what << ": only root can hand a folder to another user\n";
            continue;
        }
        SCOPED_TRACE(c.what);
        TrashHome home;
        FixtureTree tree(QStringLiteral("a.txt=mine"));
        c.prepare(home.dataHome());
        const QByteArray file = QFile::encodeName(tree.path(QStringLiteral("a.txt")));

        const QString reason = MoveToTrash(file);

        EXPECT_EQ(reason, QStringLiteral("The trash folder '%1' cannot be used: %2")
                              .arg(home.trash(), QLatin1String(c.reason)));
        EXPECT_EQ(contents(file), "mine");
        EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/elsewhere"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        // The windows' operation refuses the same way, naming the file and the reason.
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        EXPECT_EQ(deleteGuarded({tree.path(QStringLiteral("a.txt"))}).code, ShellFileNotMoved);
        EXPECT_EQ(contents(file), "mine");
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_TRUE(dialogs.messages()[1].text.endsWith(QLatin1String(c.reason)));
        FixtureTree::removeTree(QFile::encodeName(home.dataHome()) + "-theirs");
    }
}

// A file reached through a link into a folder of another file system goes to the trash at the
// top folder of that file system, its record naming it from there: the top folder is found
// from the file's folder, not from the folders its path names.
TEST(DeleteToTrash, AFileReachedThroughALinkGoesToTheTrashOfItsFileSystemsTopFolder)
{
    TrashHome home;
    QTemporaryDir scratch;
    Mounts mounts;
    const QString top = scratch.path() + QStringLiteral("/top");
    QDir().mkpath(top);
    if (!mounts.tmpfs(top, "1m")) {
        std::cout << "[ skip ] this process may not mount\n";
        return;
    }
    writeFile(top + QStringLiteral("/photos/a.txt"), "photo");
    const QString link = scratch.path() + QStringLiteral("/Photos");
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/photos"), link));

    const QString reason = MoveToTrash(QFile::encodeName(link + QStringLiteral("/a.txt")));

    EXPECT_EQ(reason, QString());
    const QString trash = top + QStringLiteral("/.Trash-") + uid();
    EXPECT_EQ(contents(trash + QStringLiteral("/files/a.txt")), "photo");
    expectRecord(trash + QStringLiteral("/info/a.txt.trashinfo"), "photos/a.txt");
    EXPECT_FALSE(exists(top + QStringLiteral("/photos/.Trash-") + uid()));
}
