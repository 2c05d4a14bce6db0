// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"

#include "support/FixtureTree.h"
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

// Mounts and file flags made for one test, undone when it ends. Each gives false where this
// process may not mount or set flags (a container without the rights); the test then shows
// the same case through the trash's fault seam only.
class Mounts
{
public:
    Mounts() { active().append(this); }
    ~Mounts()
    {
        undo();
        active().removeOne(this);
    }
    // Undoes what every live Mounts made, the newest first.
    static void undoAll()
    {
        for (auto it = active().rbegin(); it != active().rend(); ++it)
            (*it)->undo();
    }
    // A small tmpfs at `folder` (which exists).
    bool tmpfs(const QString &folder, const char *size)
    {
        const QByteArray at = QFile::encodeName(folder);
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        m_mounts.append(at);
        return true;
    }
    // `folder` bound on itself, read-only.
    bool readOnly(const QString &folder)
    {
        const QByteArray at = QFile::encodeName(folder);
        if (::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts.append(at);
        return ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    // `folder` made immutable: nothing in it can be added, removed or renamed, even by root.
    bool immutable(const QString &folder)
    {
        const QByteArray at = QFile::encodeName(folder);
        if (!setImmutable(at, true))
            return false;
        m_immutable.append(at);
        return true;
    }

private:
    static QList<Mounts *> &active()
    {
        static QList<Mounts *> list;
        return list;
    }
    void undo()
    {
        for (auto it = m_immutable.rbegin(); it != m_immutable.rend(); ++it)
            setImmutable(*it, false);
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        m_immutable.clear();
        m_mounts.clear();
    }
    static bool setImmutable(const QByteArray &folder, bool on)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QList<QByteArray> m_mounts, m_immutable;
};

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

} // namespace

TEST(DeleteToTrash, MovesTheListedFilesIntoTheHomeTrashAndNothingElse)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("a.txt=1\nsub/.hidden\nkeep.txt=3"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("a.txt")),
                                         tree.path(QStringLiteral("sub/.hidden"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral(".hidden"), QStringLiteral("a.txt")}));
    EXPECT_EQ(home.infos(), QStringList({QStringLiteral(".hidden.trashinfo"),
                                         QStringLiteral("a.txt.trashinfo")}));
    QFile info(home.dataHome() + QStringLiteral("/Trash/info/a.txt.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(tree.path(QStringLiteral("a.txt")))));
    EXPECT_FALSE(exists(tree.path(QStringLiteral("a.txt"))));
    EXPECT_FALSE(exists(tree.path(QStringLiteral("sub/.hidden"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("sub"))));

    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move these 2 files to the trash?"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.progressBegun(), 1);
}

TEST(DeleteToTrash, AsksByNameForOneFile)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("only one.txt"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("only one.txt"))});

    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move 'only one.txt' to the trash?"));
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("only one.txt")));
}

TEST(DeleteToTrash, NoMovesNothingAndReportsTheAbort)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("a\nb"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::No);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(exists(tree.path(QStringLiteral("a"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("b"))));
    EXPECT_TRUE(home.trashed().isEmpty());
}

TEST(DeleteToTrash, AnEmptyListAsksNothing)
{
    TrashHome home;
    ScriptedDialogs dialogs;
    const ShellResult r = DeleteToTrash(QStringList());
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.aborted);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A path that cannot be moved stops the operation: the files before it are in the trash, the
// ones after it stay, and an error names the file.
TEST(DeleteToTrash, AFileThatCannotBeMovedStopsWithAnError)
{
    const struct { const char *bad, *reason; } cases[] = {
        {"missing.txt", "No such file or directory"},
        {"folder", "It is not a file."},
    };
    for (const auto &c : cases) {
        TrashHome home;
        FixtureTree tree(QStringLiteral("first\nfolder/inner\nlast"));
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        const QString bad = tree.path(QString::fromLatin1(c.bad));

        const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("first")), bad,
                                             tree.path(QStringLiteral("last"))});

        EXPECT_NE(r.code, 0) << c.bad;
        EXPECT_FALSE(r.aborted) << c.bad;
        EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("first"))) << c.bad;
        EXPECT_TRUE(exists(tree.path(QStringLiteral("last")))) << c.bad;
        EXPECT_TRUE(exists(tree.path(QStringLiteral("folder/inner")))) << c.bad;
        ASSERT_EQ(dialogs.messages().size(), 2) << c.bad;
        const auto &error = dialogs.messages()[1];
        EXPECT_EQ(error.text, QStringLiteral("Cannot move '%1' to the trash: %2")
                                  .arg(bad, QString::fromLatin1(c.reason))) << c.bad;
        EXPECT_EQ(error.icon, Icon::Critical);
    }
}

TEST(DeleteToTrash, MovesALinkItselfAndNeverItsTarget)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("target.txt=keep me\nlink -> target.txt\ndangling -> nowhere"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("link"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(exists(tree.path(QStringLiteral("link"))));
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("target.txt"))).isFile());
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("link")));
    EXPECT_TRUE(QFileInfo(home.dataHome() + QStringLiteral("/Trash/files/link")).isSymLink());
}

TEST(DeleteToTrash, CancelInTheProgressDialogStopsAfterTheFileInHand)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("1\n2\n3"));
    CancellingDialogs dialogs;
    dialogs.answer(Answer::Yes);
    dialogs.cancelAt = 1;

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("1")), tree.path(QStringLiteral("2")),
                                         tree.path(QStringLiteral("3"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("1")));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("2"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("3"))));
}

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
            ShellResult r;
            {
                Watchdog watchdog;
                r = DeleteToTrash({a, b});
            }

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
            QDir().mkpath(top);
            if (way == Way::Real && !mounts.tmpfs(top, "1m")) {
                std::cout << "[ note ] " << label << ": this process may not mount; the seam shows it\n";
                continue;
            }
            if (way == Way::Seam) { // the home trash's rename says "another file system"
                TrashFaults::setTopFolder(QFile::encodeName(top));
                TrashFaults::failMove(QFile::encodeName(home.trash()), EXDEV);
            }
            c.prepare(top);
            const QString file = top + QStringLiteral("/sub/a b.txt");
            writeFile(file, "moved");
            ScriptedDialogs dialogs;
            dialogs.answer(Answer::Yes);

            ShellResult r;
            {
                Watchdog watchdog;
                r = DeleteToTrash({file});
            }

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
// never deleted without a way back, and the error says why.
TEST(DeleteToTrash, AFileWhoseFileSystemHasNoUsableTrashStaysInPlace)
{
    for (Way way : {Way::Real, Way::Seam}) {
        SeamReset reset;
        TrashHome home;
        QTemporaryDir scratch;
        Mounts mounts;
        const QString top = scratch.path() + QStringLiteral("/top");
        QDir().mkpath(top);
        if (way == Way::Real && !mounts.tmpfs(top, "1m")) {
            std::cout << "[ note ] " << nameOf(way) << ": this process may not mount; the seam shows it\n";
            continue;
        }
        if (way == Way::Seam) {
            TrashFaults::setTopFolder(QFile::encodeName(top));
            TrashFaults::failMove(QFile::encodeName(home.trash()), EXDEV);
        }
        writeFile(top + QStringLiteral("/.Trash-") + uid(), "a file, not a trash folder");
        const QString file = top + QStringLiteral("/a.txt");
        writeFile(file, "stays");
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);

        ShellResult r;
        {
            Watchdog watchdog;
            r = DeleteToTrash({file});
        }

        EXPECT_NE(r.code, 0) << nameOf(way);
        EXPECT_EQ(contents(file), "stays") << nameOf(way);
        EXPECT_EQ(home.trashed(), QStringList()) << nameOf(way);
        EXPECT_EQ(home.infos(), QStringList()) << nameOf(way);
        ASSERT_EQ(dialogs.messages().size(), 2) << nameOf(way);
        EXPECT_EQ(dialogs.messages()[1].text,
                  QStringLiteral("Cannot move '%1' to the trash: The trash folder '%2/.Trash-%3' "
                                 "cannot be used: Not a directory")
                      .arg(file, top, uid())) << nameOf(way);
    }
}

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
} // namespace

// The file is looked at again just before it is moved: one that vanished or was replaced
// since its record was written is not moved, and its record is removed.
TEST(DeleteToTrash, AFileThatChangesBeforeTheMoveIsNotMoved)
{
    const struct { const char *what; void (*hook)(const QByteArray &); const char *reason; bool stays; } cases[] = {
        {"vanished", removeFile, "No such file or directory", false},
        {"replaced", replaceFile, "It was replaced while it was being moved.", true},
    };
    for (const auto &c : cases) {
        SeamReset reset;
        TrashHome home;
        FixtureTree tree(QStringLiteral("a.txt=old"));
        const QString file = tree.path(QStringLiteral("a.txt"));
        TrashFaults::beforeMove(c.hook);
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);

        const ShellResult r = DeleteToTrash({file});

        EXPECT_NE(r.code, 0) << c.what;
        EXPECT_EQ(home.trashed(), QStringList()) << c.what;
        EXPECT_EQ(home.infos(), QStringList()) << c.what;
        if (c.stays) {
            EXPECT_EQ(contents(file), "new") << c.what;
        }
        ASSERT_EQ(dialogs.messages().size(), 2) << c.what;
        EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("Cannot move '%1' to the trash: %2")
                                                  .arg(file, QString::fromLatin1(c.reason))) << c.what;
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
