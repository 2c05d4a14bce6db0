// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk that the counting, loading and zero-length walks share: names as bytes, deep
// trees and long paths, folders swapped for links, one entry per file, unreadable paths.
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/Walks.h"
#include "platform/FileAccess.h"
#include "platform/LosslessText.h"
#include "platform/FolderLister.h"
#include "support/FakeHost.h"
#include "support/RunReset.h"
#include "support/FixtureTree.h"
#include "support/Mounts.h"
#include "zerolen/ZeroLengthWalk.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Failures show bytes as a C string, with escapes for what is not printable ASCII.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"';
    for (const char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
            *os << c;
        else
            *os << "\\x" << "0123456789abcdef"[(uchar(c) >> 4) & 15] << "0123456789abcdef"[uchar(c) & 15];
    }
    *os << '"';
}

using namespace tf;
using tf::test::FakeRunHost;
using tf::test::FixtureTree;
using tf::test::Mounts;
using tf::test::RunningPhase;

namespace {

enum class Walk { Count, Load, ZeroOnly };

const char *nameOf(Walk w)
{
    return w == Walk::Count ? "count" : w == Walk::Load ? "load" : "zero-length";
}

// Writes a file named by bytes (relative to the current folder descriptor `at`).
void writeAt(int at, const QByteArray &name, const QByteArray &contents)
{
    const int fd = ::openat(at, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.constData();
    ASSERT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
    ::close(fd);
}

// Removes a tree of any depth and path length (QTemporaryDir cannot).
struct RemoveTree
{
    QByteArray path;
    ~RemoveTree()
    {
        const QByteArray command = "rm -rf '" + path + "'";
        if (std::system(command.constData()) != 0)
            ADD_FAILURE() << "cannot remove " << path.constData();
    }
};

// Builds `levels` nested folders `name` below `root`, each holding the files `files` (name and
// contents); gives the deepest folder's path.
QByteArray buildChain(const QByteArray &root, const QByteArray &name, int levels,
                      const QList<QPair<QByteArray, QByteArray>> &files, bool filesAtEveryLevel)
{
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    QByteArray path = root;
    for (int i = 0; i < levels; ++i) {
        EXPECT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(next, 0);
        ::close(fd);
        fd = next;
        path += '/' + name;
        if (filesAtEveryLevel || i == levels - 1)
            for (const auto &f : files)
                writeAt(fd, f.first, f.second);
    }
    ::close(fd);
    return path;
}

class FolderWalkTest : public RunningPhase
{
protected:
    FakeRunHost host;
    // The files counted (less those the loading walk dropped), or checked by the zero-length walk.
    qint64 filesToAnalyze = 0;

    // Runs one walk over the targets (selected, with sub-folders) as a run does.
    void run(Walk walk, const QStringList &targets, bool zeroLength = true)
    {
        host.targetList = FakeRunHost::targetsFor(targets);
        BeginRun();
        table.erase();
        filesToAnalyze = 0;
        if (walk == Walk::ZeroOnly) {
            filesToAnalyze = FindZeroLengthFiles(host, host.folderLister, host.targetList, table);
            return;
        }
        CountedFiles counted;
        CountFiles(host, host.folderLister, host.targetList, counted);
        filesToAnalyze = counted.files;
        if (walk == Walk::Count)
            return;
        table.sizeTo(counted.files);
        LoadFiles(host, host.folderLister, host.targetList, zeroLength, table, counted);
        filesToAnalyze = counted.files;
    }

    // The recorded paths, as bytes relative to `root`.
    QList<QByteArray> recorded(const QString &root) const
    {
        const QByteArray r = QFile::encodeName(root) + '/';
        QList<QByteArray> out;
        for (qsizetype i = 1; i <= table.count(); ++i) {
            const QByteArray p = table.pathOf(i);
            out.append(p.startsWith(r) ? p.mid(r.size()) : p);
        }
        return out;
    }
};

} // namespace

TEST(FolderListerBytes, ListsNamesAsTheirBytesInATotalCaseBlindOrder)
{
    FixtureTree tree(QStringLiteral("d/"));
    const QByteArray d = QFile::encodeName(tree.path(QStringLiteral("d")));
    const RemoveTree cleanup{d}; // QTemporaryDir cannot remove names that are not UTF-8
    const int fd = ::open(d.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QList<QByteArray> names = {"caf\xe9.txt", "cafe.txt", "Cafe.txt", "caf\xc3\xa9.txt",
                                     "caf\xe8.txt", "b.dat"};
    for (const QByteArray &n : names)
        writeAt(fd, n, "x");
    ASSERT_EQ(::mkdirat(fd, "sub\xff", 0755), 0);
    ::close(fd);

    FolderLister l;
    l.setPattern(QStringLiteral("*.TXT"));
    ASSERT_TRUE(l.setFolder(d));
    QList<QByteArray> listed;
    for (int i = 0; i < l.fileCount(); ++i)
        listed.append(l.fileName(i));
    // Case-blind, then exact text; names that share a text form (invalid UTF-8) by their bytes.
    EXPECT_EQ(listed, QList<QByteArray>({"Cafe.txt", "cafe.txt", "caf\xc3\xa9.txt", "caf\xe8.txt",
                                         "caf\xe9.txt"}));
    ASSERT_EQ(l.subFolderCount(), 1);
    EXPECT_EQ(l.subFolder(0), d + "/sub\xff");
    ASSERT_TRUE(l.setFolder(l.subFolder(0)));
}

TEST_F(FolderWalkTest, NamesThatAreNotValidUtf8AreLoadedAndRecordedAsTheirBytes)
{
    FixtureTree tree(QStringLiteral("t/"));
    const QByteArray t = QFile::encodeName(tree.path(QStringLiteral("t")));
    const RemoveTree cleanup{t};
    const int fd = ::open(t.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    writeAt(fd, "caf\xe9.txt", "12345");
    ASSERT_EQ(::mkdirat(fd, "d\xff", 0755), 0);
    const int sub = ::openat(fd, "d\xff", O_RDONLY | O_DIRECTORY);
    writeAt(sub, "e\xfe", "");
    ::close(sub);
    ::close(fd);
    const QString target = tree.path(QStringLiteral("t/*.*"));

    run(Walk::Load, {target});
    EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"t/caf\xe9.txt", "t/d\xff/e\xfe"}));
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table(1).Size, 5);
    EXPECT_EQ(LosslessBytes(table.upperNameOf(1)), "CAF\xe9.TXT");
    EXPECT_TRUE(host.unreadable.isEmpty());

    run(Walk::ZeroOnly, {target});
    EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"t/d\xff/e\xfe"}));
}

TEST_F(FolderWalkTest, ATreeDeeperThanTheOpenFileLimitIsWalkedToItsEnd)
{
    constexpr int Levels = 1200;
    FixtureTree tree(QStringLiteral("deep/"));
    const QByteArray root = QFile::encodeName(tree.path(QStringLiteral("deep")));
    const RemoveTree cleanup{root};
    buildChain(root, "d", Levels, {{"f", ""}}, /*filesAtEveryLevel=*/true);
    const QString target = tree.path(QStringLiteral("deep/*.*"));

    // The walks run in a child process whose limit is 256 open files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {256, 256};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(10);
        int failures = 0;
        for (Walk w : {Walk::Count, Walk::Load, Walk::ZeroOnly}) {
            run(w, {target});
            const int found = w == Walk::Count ? filesToAnalyze : int(table.count());
            if (found != Levels || !host.unreadable.isEmpty()) {
                std::fprintf(stderr, "%s walk: %d of %d files, %d reports\n", nameOf(w), found,
                             Levels, int(host.unreadable.size()));
                ++failures;
            }
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FolderWalkTest, PathsLongerThanPathMaxAreLoadedWithTheirSizes)
{
    FixtureTree tree(QStringLiteral("long/"));
    const QByteArray root = QFile::encodeName(tree.path(QStringLiteral("long")));
    const RemoveTree cleanup{root};
    const QByteArray deepest = buildChain(root, QByteArray(100, 'n'), 60,
                                          {{"three", "abc"}, {"five", "abcde"}, {"zero", ""}}, false);
    ASSERT_GT(deepest.size(), PATH_MAX);
    const QString target = tree.path(QStringLiteral("long/*.*"));

    run(Walk::Load, {target});
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(filesToAnalyze, 3);
    const QList<QByteArray> names = {"five", "three", "zero"};
    const QList<qint64> sizes = {5, 3, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table.pathOf(i + 1), deepest + '/' + names[i]);
        EXPECT_EQ(table(i + 1).Size, sizes[i]);
    }
    EXPECT_TRUE(host.unreadable.isEmpty());

    run(Walk::ZeroOnly, {target});
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table.pathOf(1), deepest + "/zero");
}

TEST_F(FolderWalkTest, AFolderSwappedForALinkAfterItWasListedIsNotFollowed)
{
    // The yield at which each walk arrives at t/sub, after t was listed.
    const struct
    {
        Walk walk;
        int arrivalYield;
    } cases[] = {{Walk::Count, 3}, {Walk::Load, 3}, {Walk::ZeroOnly, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(nameOf(c.walk));
        FixtureTree tree(QStringLiteral("t/a\nt/sub/inner\nout/outside"));
        host.onYield = [&](int n) {
            if (n != c.arrivalYield)
                return;
            ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("t/sub")), tree.path(QStringLiteral("moved"))));
            ASSERT_EQ(::symlink(qPrintable(tree.path(QStringLiteral("out"))),
                                qPrintable(tree.path(QStringLiteral("t/sub")))), 0);
        };
        host.yields = 0;
        run(c.walk, {tree.path(QStringLiteral("t/*.*"))});
        if (c.walk == Walk::Count)
            EXPECT_EQ(filesToAnalyze, 1);
        else
            EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"t/a"}));
        EXPECT_TRUE(host.unreadable.isEmpty());
        host.onYield = nullptr;
    }
}

TEST_F(FolderWalkTest, AFileReachedAgainUnderItsNameIsOneEntryAndHardLinksWithOtherNamesAreTwo)
{
    FixtureTree tree(QStringLiteral("t/x\nt/sub/y"));
    ASSERT_EQ(::link(qPrintable(tree.path(QStringLiteral("t/x"))),
                     qPrintable(tree.path(QStringLiteral("t/sub/x2")))), 0);
    const QStringList targets = {tree.path(QStringLiteral("t/*.*")), tree.path(QStringLiteral("t/sub/*.*"))};
    for (Walk w : {Walk::Load, Walk::ZeroOnly}) {
        SCOPED_TRACE(nameOf(w));
        run(w, targets);
        EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"t/x", "t/sub/x2", "t/sub/y"}));
        ASSERT_EQ(table.count(), 3);
        EXPECT_EQ(table(1).Id, table(2).Id);
    }
    EXPECT_EQ(filesToAnalyze, 5); // the zero-length walk checked every file it was shown
}

TEST_F(FolderWalkTest, UnreadableFoldersAndFilesAreReportedOncePerRun)
{
    FixtureTree tree(QStringLiteral("d/ok\nd/secret\nd/locked/inner\nd/locked2/x"));
    const QByteArray d = QFile::encodeName(tree.path(QStringLiteral("d")));
    FileFaults::failOpen(d + "/secret");
    FileFaults::failOpen(d + "/locked");
    const QString target = tree.path(QStringLiteral("d/*.*"));

    // Counting and loading: the folder is named by the count, the file by the load.
    run(Walk::Load, {target});
    EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"d/ok", "d/locked2/x"}));
    using Reports = QList<QPair<QByteArray, int>>;
    EXPECT_EQ(host.unreadable, Reports({{d + "/locked", EACCES}, {d + "/secret", EACCES}}));

    // The zero-length walk names both as it meets them; a file that is gone is not named.
    host.unreadable.clear();
    host.yields = 0;
    host.onYield = [&](int n) {
        if (n == 3) // after d/ok: d/locked2/x vanishes before it is measured
            QFile::remove(tree.path(QStringLiteral("d/locked2/x")));
    };
    run(Walk::ZeroOnly, {target});
    EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"d/ok"}));
    EXPECT_EQ(host.unreadable, Reports({{d + "/secret", EACCES}, {d + "/locked", EACCES}}));
}

TEST_F(FolderWalkTest, AFolderReopenedOnTheWayUpIsCheckedToBeTheOneListed)
{
    // A chain deeper than the walk keeps open, so that p is closed while its bottom is walked.
    // While the walk stands at the bottom, p's child is moved away (".." no longer leads back
    // to p); then p is found again from the target's folder. When p was replaced as well, the
    // new folder is not walked and p is reported.
    const int depth = FolderWalk::OpenLevels + 4;
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "p replaced" : "p's child moved");
        FixtureTree tree(QStringLiteral("r/p/z/e"));
        const QByteArray r = QFile::encodeName(tree.path(QStringLiteral("r")));
        const QByteArray bottom = buildChain(r + "/p", "q", depth, {{"bottom", ""}}, false);
        bool done = false;
        host.onYield = [&](int) {
            if (done || table.count() != 1)
                return;
            done = true;
            if (replaced) {
                ASSERT_EQ(::rename((r + "/p").constData(), (r + "/old").constData()), 0);
                ASSERT_EQ(::rename((r + "/old/q").constData(), (r + "/q").constData()), 0);
                tree.write(QStringLiteral("r/p/z/e2"), QByteArray());
            } else {
                ASSERT_EQ(::rename((r + "/p/q").constData(), (r + "/q").constData()), 0);
            }
        };
        host.unreadable.clear();
        run(Walk::ZeroOnly, {tree.path(QStringLiteral("r/*.*"))});
        const QByteArray deepest = bottom.mid(r.size() + 1) + "/bottom";
        if (replaced) {
            EXPECT_EQ(recorded(tree.root() + QStringLiteral("/r")), QList<QByteArray>({deepest}));
            using Reports = QList<QPair<QByteArray, int>>;
            EXPECT_EQ(host.unreadable, Reports({{r + "/p", ENOENT}}));
        } else {
            EXPECT_EQ(recorded(tree.root() + QStringLiteral("/r")), QList<QByteArray>({deepest, "p/z/e"}));
            EXPECT_TRUE(host.unreadable.isEmpty());
        }
        host.onYield = nullptr;
    }
}

namespace {

// XDG_DATA_HOME set to a folder of the test's while it lives.
class DataHomeAt
{
public:
    explicit DataHomeAt(const QString &folder)
        : m_old(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~DataHomeAt()
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_old;
    bool m_had;
};

QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The home trash holds the user's trashed files, not files to compare: no walk enters it, and
// a target that is the trash or lies in it finds nothing.
TEST_F(FolderWalkTest, TheHomeTrashIsNeverSearched)
{
    FixtureTree tree(QStringLiteral("t/photo.jpg\nt/data/other.txt\nt/data/Trash/files/photo.jpg\n"
                                    "t/data/Trash/info/photo.jpg.trashinfo"));
    DataHomeAt data(tree.path(QStringLiteral("t/data")));
    for (Walk w : {Walk::Count, Walk::Load, Walk::ZeroOnly}) {
        SCOPED_TRACE(nameOf(w));
        run(w, {tree.path(QStringLiteral("t/*.*"))});
        if (w == Walk::Count)
            EXPECT_EQ(filesToAnalyze, 2);
        else
            EXPECT_EQ(recorded(tree.root()), QList<QByteArray>({"t/photo.jpg", "t/data/other.txt"}));
        for (const char *inside : {"t/data/Trash", "t/data/Trash/files"}) {
            SCOPED_TRACE(inside);
            run(w, {tree.path(QLatin1String(inside) + QStringLiteral("/*.*"))});
            EXPECT_EQ(table.count(), 0);
            EXPECT_EQ(filesToAnalyze, w == Walk::Count ? 0 : filesToAnalyze);
        }
        EXPECT_TRUE(host.unreadable.isEmpty());
    }
}

// At the top folder of a file system, .Trash (every user's .Trash/$uid) and .Trash-<digits>
// are trash folders: never entered, and a target in them finds nothing. Folders of those names
// elsewhere, and other names, are searched.
TEST_F(FolderWalkTest, TheTrashFoldersAtAFileSystemsTopFolderAreNeverSearched)
{
    FixtureTree tree(QStringLiteral("m/"));
    Mounts mounts;
    if (!mounts.tmpfs(tree.path(QStringLiteral("m")), "1m")) {
        std::cout << "[ skip ] this process may not mount\n";
        return;
    }
    tree.add(QStringLiteral("m/keep\nm/.Trash-0/files/a\nm/.Trash-1000/files/b\nm/.Trash/1000/files/c\n"
                            "m/.Trash-x/d\nm/.Trashy/g\nm/sub/.Trash-0/e\nm/sub/.Trash/f"));
    for (Walk w : {Walk::Load, Walk::ZeroOnly}) {
        SCOPED_TRACE(nameOf(w));
        run(w, {tree.path(QStringLiteral("m/*.*"))});
        EXPECT_EQ(sorted(recorded(tree.root())),
                  QList<QByteArray>({"m/.Trash-x/d", "m/.Trashy/g", "m/keep", "m/sub/.Trash-0/e", "m/sub/.Trash/f"}));
        for (const char *inside : {"m/.Trash-0", "m/.Trash-0/files", "m/.Trash", "m/.Trash/1000/files"}) {
            SCOPED_TRACE(inside);
            run(w, {tree.path(QLatin1String(inside) + QStringLiteral("/*.*"))});
            EXPECT_EQ(table.count(), 0);
        }
        EXPECT_TRUE(host.unreadable.isEmpty());
    }
}
