// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileAccess.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

struct FileAccessTest : ::testing::Test
{
    FixtureTree tree{QStringLiteral("d/\nd/a.txt=hello\nd/empty\nd/link -> a.txt")};
    void TearDown() override { FileFaults::clear(); }
};

} // namespace

TEST_F(FileAccessTest, OpensRegularFilesOnly)
{
    ASSERT_EQ(::mkfifo(qPrintable(tree.path(QStringLiteral("d/fifo"))), 0600), 0);
    const struct { const char *path; bool opens; } cases[] = {
        {"d/a.txt", true},  {"d/empty", true},  {"d", false},
        {"d/link", false},  {"d/missing", false}, {"d/fifo", false},
    };
    for (const auto &c : cases) {
        const FileHandle h = OpenForRead(tree.path(QString::fromLatin1(c.path)));
        EXPECT_EQ(h != InvalidHandle, c.opens) << c.path;
        CloseFileHandle(h);
    }
}

TEST_F(FileAccessTest, ReadsReportHowManyBytesTheyDelivered)
{
    const FileHandle h = OpenForRead(tree.path(QStringLiteral("d/a.txt")));
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileSizeOf(h), 5);
    char buf[8] = {};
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
    EXPECT_EQ(t, 1000000000LL * 10000000LL + 116444736000000000LL);
    EXPECT_EQ(UnixMsecsFromFileTime(t), 1000000000000LL);
    EXPECT_FALSE(LastWriteTimeOf(tree.path(QStringLiteral("d/missing")), t));
}

TEST_F(FileAccessTest, FaultSeamFailsOpenReadAndTime)
{
    const QString a = tree.path(QStringLiteral("d/a.txt"));
    FileTime t;
    char buf[8];

    FileFaults::failRead(a);
    FileHandle h = OpenForRead(a);
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(ReadBlock(h, buf, 8), -1);
    EXPECT_TRUE(LastWriteTimeOfHandle(h, t));
    CloseFileHandle(h);

    FileFaults::clear();
    FileFaults::failTime(a);
    h = OpenForRead(a);
    EXPECT_FALSE(LastWriteTimeOfHandle(h, t));
    EXPECT_EQ(ReadBlock(h, buf, 8), 5);
    CloseFileHandle(h);
    EXPECT_FALSE(LastWriteTimeOf(a, t));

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
