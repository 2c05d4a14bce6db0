// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileAccess.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

// Each test gets a fresh tree of its own. Faults are registered for the whole process, so TearDown
// clears them; gtest runs it even when an ASSERT has ended the test early.
struct FileAccessTest : ::testing::Test
{
    FixtureTree tree{QStringLiteral("d/\nd/a.txt=hello\nd/empty\nd/link -> a.txt")};
    void TearDown() override { FileFaults::clear(); }
};

} // namespace

TEST_F(FileAccessTest, OpensRegularFilesOnly)
{
    // Opening a fifo for reading normally waits for a writer, and none ever comes here.
    // OpenForRead has to refuse it without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo(qPrintable(tree.path(QStringLiteral("d/fifo"))), 0600), 0);
    const struct { const char *path; bool opens; } cases[] = {
        {"d/a.txt", true},  {"d/empty", true},  {"d", false},
        {"d/link", false},  {"d/missing", false}, {"d/fifo", false},
    };
    for (const auto &c : cases) {
        const FileHandle h = OpenForRead(tree.path(QString::fromLatin1(c.path)));
        EXPECT_EQ(h != InvalidHandle, c.opens) << c.path;
        // Four of the six cases arrive here with InvalidHandle, so closing has to accept it.
        CloseFileHandle(h);
    }
}

TEST_F(FileAccessTest, ReadsReportHowManyBytesTheyDelivered)
{
    const FileHandle h = OpenForRead(tree.path(QStringLiteral("d/a.txt")));
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 5);
    char buf[8] = {};
    // The handle keeps its read position: of the 5 bytes of "hello" this takes 3, and the next
    // call asks for 8 but gets the 2 that remain.
    EXPECT_EQ(ReadBlock(h, buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("hel"));
    EXPECT_EQ(ReadBlock(h, buf, 8), 2);
    EXPECT_EQ(ReadBlock(h, buf, 8), 0); // at the end: success, nothing delivered
    CloseFileHandle(h);
}

TEST_F(FileAccessTest, TimesAreHundredNanosecondsSince1601)
{
    tree.setTime(QStringLiteral("d/a.txt"), 1000000000); // 2001-09-09T01:46:40Z
    FileTime t = 0;
    ASSERT_TRUE(LastWriteTimeOf(tree.path(QStringLiteral("d/a.txt")), t));
    // Seconds become ticks of 100 ns (times 10,000,000), then the ticks between 1601 and 1970 are
    // added: 10000000000000000 + 116444736000000000 = 126444736000000000. The way back subtracts
    // the offset and divides by 10,000 to give milliseconds.
    EXPECT_EQ(t, 1000000000LL * 10000000LL + 116444736000000000LL);
    EXPECT_EQ(UnixMsecsFromFileTime(t), 1000000000000LL);
    EXPECT_FALSE(LastWriteTimeOf(tree.path(QStringLiteral("d/missing")), t));
}

TEST_F(FileAccessTest, FaultSeamFailsOpenReadAndTime)
{
    const QString a = tree.path(QStringLiteral("d/a.txt"));
    FileTime t;
    char buf[8];

    // A read fault leaves the open and the time working. The failed read gives -1, which callers
    // can tell from the 0 that means end of file.
    FileFaults::failRead(a);
    FileHandle h = OpenForRead(a);
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(ReadBlock(h, buf, 8), -1);
    EXPECT_TRUE(LastWriteTimeOfHandle(h, t));
    CloseFileHandle(h);

    // The read fault must go first, because the next block expects all 5 bytes while only the time
    // fails.
    FileFaults::clear();
    FileFaults::failTime(a);
    h = OpenForRead(a);
    EXPECT_FALSE(LastWriteTimeOfHandle(h, t));
    EXPECT_EQ(ReadBlock(h, buf, 8), 5);
    CloseFileHandle(h);
    // The time fault is tied to the path, so it also hits the lookup that uses no handle.
    EXPECT_FALSE(LastWriteTimeOf(a, t));

    // The time fault is still set here; the checks after the next clear() show that it removes
    // both kinds.
    FileFaults::failOpen(a);
    EXPECT_EQ(OpenForRead(a), InvalidHandle);
    FileFaults::clear();
    h = OpenForRead(a);
    EXPECT_NE(h, InvalidHandle);
    EXPECT_TRUE(LastWriteTimeOfHandle(h, t));
    CloseFileHandle(h);
}

TEST_F(FileAccessTest, HardLinksShareTheirIdentity)
{
    // A hard link is a second name for the same inode, so both names must give the same FileId,
    // while another file in the same folder must not.
    ASSERT_EQ(::link(qPrintable(tree.path(QStringLiteral("d/a.txt"))),
                     qPrintable(tree.path(QStringLiteral("d/b.txt")))), 0);
    FileId ida, idb, ide;
    const FileHandle a = OpenForRead(tree.path(QStringLiteral("d/a.txt")));
    const FileHandle b = OpenForRead(tree.path(QStringLiteral("d/b.txt")));
    const FileHandle e = OpenForRead(tree.path(QStringLiteral("d/empty")));
    ASSERT_TRUE(FileIdOf(a, ida) && FileIdOf(b, idb) && FileIdOf(e, ide));
    EXPECT_EQ(ida, idb);
    EXPECT_FALSE(ida == ide);
    CloseFileHandle(a);
    CloseFileHandle(b);
    CloseFileHandle(e);
}

// The loading walk measures files without opening them; what it measures, and which files it
// takes, must be what an open would give.
TEST_F(FileAccessTest, MeasuringWithoutOpeningAgreesWithTheOpen)
{
    ASSERT_EQ(::mkfifo(qPrintable(tree.path(QStringLiteral("d/fifo"))), 0600), 0);
    ASSERT_EQ(::link(qPrintable(tree.path(QStringLiteral("d/a.txt"))), qPrintable(tree.path(QStringLiteral("d/b.txt")))), 0);
    // Faults are registered by path, so they can be set before the files exist. Both files are
    // then really written, which leaves the fault as the only reason for a failure.
    FileFaults::failOpen(tree.path(QStringLiteral("d/shut")));
    FileFaults::failTime(tree.path(QStringLiteral("d/undated")));
    tree.write(QStringLiteral("d/shut"), "x");
    tree.write(QStringLiteral("d/undated"), "y");
    const int folder = ::open(qPrintable(tree.path(QStringLiteral("d"))), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The loop asks only that both ways agree, whether they take a name or refuse it. "." names
    // the folder itself, which is no regular file.
    const char *names[] = {"a.txt", "b.txt", "empty", "link", "missing", "fifo", "shut", "undated", "."};
    for (const char *n : names) {
        const QString name = QString::fromLatin1(n);
        const QString full = tree.path(QStringLiteral("d/") + name);
        FileFacts facts;
        const bool measured = MeasureFileAt(folder, name, full, facts);
        const FileHandle h = OpenForReadAt(folder, name, full);
        FileFacts opened;
        // The chain stops at the first step that fails, so no size, time or id is asked of an
        // invalid handle. "undated" opens but fails at its time, and so must not be measured
        // either.
        const bool ok = h != InvalidHandle && (opened.size = FileSizeOf(h)) >= 0
                        && LastWriteTimeOfHandle(h, opened.time) && FileIdOf(h, opened.id);
        CloseFileHandle(h);
        EXPECT_EQ(measured, ok) << n;
        if (measured && ok) {
            EXPECT_EQ(facts.size, opened.size) << n;
            EXPECT_EQ(facts.time, opened.time) << n;
            EXPECT_EQ(facts.id, opened.id) << n;
        }
    }
    // Agreement alone would also hold if both ways refused everything, so here two names must
    // succeed, with one identity and the known size of 5.
    FileFacts a, b;
    ASSERT_TRUE(MeasureFileAt(folder, QStringLiteral("a.txt"), tree.path(QStringLiteral("d/a.txt")), a));
    ASSERT_TRUE(MeasureFileAt(folder, QStringLiteral("b.txt"), tree.path(QStringLiteral("d/b.txt")), b));
    EXPECT_EQ(a.id, b.id) << "two names of one file";
    EXPECT_EQ(a.size, 5);
    ::close(folder);
}

// Files opened and measured by their name in a kept folder fare exactly as by their paths, the
// first time their folder is asked for (not kept yet) and the times after (kept), whether it
// can be kept or not (no budget, or a folder that cannot be opened).
TEST_F(FileAccessTest, OpensThroughKeptFoldersAsByTheirPaths)
{
    ASSERT_EQ(::mkfifo(qPrintable(tree.path(QStringLiteral("d/fifo"))), 0600), 0);
    tree.write(QStringLiteral("d/shut"), "x");
    tree.write(QStringLiteral("d/undated"), "y");
    tree.write(QStringLiteral("d/faulty"), "z");
    tree.write(QStringLiteral("e/f.txt"), "world");
    const char *names[] = {"a.txt", "empty", "link", "missing", "fifo", "shut", "undated", "faulty"};
    // The budget goes to FolderDescriptors; folderFails makes opening "d" itself fail, while the
    // files in it can still be opened by their full paths.
    struct Case
    {
        const char *what;
        int budget;
        bool folderFails;
    };
    for (const Case c : {Case{"kept", 4, false}, Case{"no budget", 0, false}, Case{"folder cannot be opened", 4, true}}) {
        SCOPED_TRACE(c.what);
        // Faults outlast a pass of the loop, so each case starts from none and sets its own.
        FileFaults::clear();
        FileFaults::failOpen(tree.path(QStringLiteral("d/shut")));
        FileFaults::failTime(tree.path(QStringLiteral("d/undated")));
        FileFaults::failRead(tree.path(QStringLiteral("d/faulty")));
        if (c.folderFails)
            FileFaults::failOpen(tree.path(QStringLiteral("d")));
        // Made anew for each case, so no folder kept under one budget serves the next. Key 0
        // stands for "d/" and key 1 for "e/" below.
        FolderDescriptors folders(2, c.budget);
        // The trailing slash belongs to the folder, so its length is also where the file name
        // starts: in ".../d/a.txt" the bytes from folder.size() on are "a.txt".
        const QByteArray folder = QFile::encodeName(tree.path(QStringLiteral("d/")));
        const FilePlace place{&folders, 0, folder.size()};
        for (int round = 0; round < 3; ++round) {
            for (const char *n : names) {
                SCOPED_TRACE(n);
                const QByteArray path = folder + n;
                FileFacts byPath, byPlace;
                const bool measured = MeasureFile(path, byPath);
                EXPECT_EQ(MeasureFile(path, byPlace, place), measured);
                if (measured) {
                    EXPECT_EQ(byPlace.size, byPath.size);
                    EXPECT_EQ(byPlace.id, byPath.id);
                }
                const FileHandle plain = OpenForRead(path);
                // Saved at once, because the placed open that follows may overwrite errno.
                const int plainError = errno;
                const FileHandle placed = OpenForRead(path, place);
                EXPECT_EQ(placed != InvalidHandle, plain != InvalidHandle);
                // errno means something only after a failure, so the two values are compared only
                // when both opens failed.
                if (plain == InvalidHandle && placed == InvalidHandle)
                    EXPECT_EQ(errno, plainError);
                FileTime t1 = 0, t2 = 0;
                // For names such as "missing" both handles are invalid here, so the time and read
                // calls must report failure for them too. The times and reads are compared by what
                // the calls return: 5 for "a.txt", 0 for "empty", -1 for "faulty".
                EXPECT_EQ(LastWriteTimeOfHandle(placed, t2), LastWriteTimeOfHandle(plain, t1));
                char b1[8], b2[8];
                EXPECT_EQ(ReadBlock(placed, b2, 8), ReadBlock(plain, b1, 8));
                CloseFileHandle(plain);
                CloseFileHandle(placed);
                FileFacts f1, f2;
                bool known1, known2, fault1, fault2;
                const FileHandle c1 = OpenForReadConcurrently(path, f1, known1, fault1);
                const FileHandle c2 = OpenForReadConcurrently(path, f2, known2, fault2, place);
                EXPECT_EQ(c2 != InvalidHandle, c1 != InvalidHandle);
                // The flags start without a value, so they are read only after both opens have
                // succeeded.
                if (c1 != InvalidHandle && c2 != InvalidHandle) {
                    EXPECT_EQ(f2.id, f1.id);
                    EXPECT_EQ(known2, known1);
                    EXPECT_EQ(fault2, fault1);
                }
                // Handles from OpenForReadConcurrently go back through its own closing call, not
                // CloseFileHandle, and invalid ones are passed as well.
                CloseConcurrently(c1);
                CloseConcurrently(c2);
            }
        }
        // A kept folder still sees what is added to it or taken from it.
        tree.write(QStringLiteral("d/new"), "new");
        FileFacts facts;
        EXPECT_TRUE(MeasureFile(folder + "new", facts, place));
        EXPECT_EQ(facts.size, 3);
        ASSERT_EQ(::unlink((folder + "new").constData()), 0);
        EXPECT_FALSE(MeasureFile(folder + "new", facts, place));
        EXPECT_EQ(OpenForRead(folder + "new", place), InvalidHandle);
        // Another folder under another key.
        const QByteArray other = QFile::encodeName(tree.path(QStringLiteral("e/")));
        // The same FolderDescriptors serves a second folder, so the two keys must not be mixed up:
        // a lookup in "d" would find no f.txt. The second round asks again once the folder may be
        // kept.
        const FilePlace there{&folders, 1, other.size()};
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(MeasureFile(other + "f.txt", facts, there));
            EXPECT_EQ(facts.size, 5);
        }
    }
}
