// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/CompareContents.h"
#include "platform/FileAccess.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

// A path in the tree as the file system's bytes.
QByteArray at(const FixtureTree &t, const QString &name)
{
    return QFile::encodeName(t.path(name));
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

struct Case
{
    const char *name;
    QByteArray a, b;
    bool equal;
    int yields; // one before each block and one before equal contents are reported
};

} // namespace

TEST(CompareContents, ComparesBlockByBlockAndYieldsBeforeEachBlock)
{
    const QByteArray block = FixtureTree::pattern(32768, 1);
    const QByteArray longer = FixtureTree::pattern(32769, 2);
    QByteArray lastDiffers = FixtureTree::pattern(70000, 3);
    QByteArray lastDiffers2 = lastDiffers;
    lastDiffers2[69999] = char(lastDiffers2[69999] ^ 1);
    const Case cases[] = {
        {"empty files", {}, {}, true, 1},
        {"one full block", block, block, true, 2},
        {"a block and one byte", longer, longer, true, 3},
        {"last byte differs: every block read", lastDiffers, lastDiffers2, false, 3},
        {"first block differs", block, FixtureTree::pattern(32768, 9), false, 1},
        {"lengths differ", block, block + "x", false, 0},
        {"one byte", "a", "a", true, 2},
    };
    for (const Case &c : cases) {
        FixtureTree t;
        t.write(QStringLiteral("a"), c.a);
        t.write(QStringLiteral("b"), c.b);
        int yields = 0;
        EXPECT_EQ(CompareContents(at(t, QStringLiteral("a")), at(t, QStringLiteral("b")), [&] { ++yields; }),
                  c.equal) << c.name;
        EXPECT_EQ(yields, c.yields) << c.name;
    }
}

TEST(CompareContents, FailuresCountAsDifferentAndLeaveNoHandleOpen)
{
    FixtureTree t(QStringLiteral("a#5000\nb#5000\nc#5000"));
    const QByteArray a = at(t, QStringLiteral("a")), b = at(t, QStringLiteral("b")), c = at(t, QStringLiteral("c"));
    const int before = openDescriptors();
    EXPECT_TRUE(CompareContents(a, b, {}));
    EXPECT_TRUE(CompareContents(a, a, {})) << "two names for the same file";
    EXPECT_FALSE(CompareContents(a, at(t, QStringLiteral("missing")), {}));
    EXPECT_FALSE(CompareContents(at(t, QStringLiteral("missing")), a, {}));
    EXPECT_FALSE(CompareContents(a, QFile::encodeName(t.root()), {})) << "a folder is no file";
    FileFaults::failRead(c);
    EXPECT_FALSE(CompareContents(a, c, {}));
    EXPECT_FALSE(CompareContents(c, a, {}));
    FileFaults::clear();
    FileFaults::failOpen(b);
    EXPECT_FALSE(CompareContents(a, b, {}));
    FileFaults::clear();
    EXPECT_EQ(openDescriptors(), before);
}
