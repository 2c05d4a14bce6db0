// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Walks.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tf;
using tf::test::FakeRunHost;
using tf::test::FixtureTree;

namespace {

// Fixture for the counting and loading walks over real files on disk. A test counts first, sizes
// the table from that count and then loads into it; the walks read the run state, which is global,
// so each test has to start from a reset one. Tests check what is left in the table, in the
// counted total and in what the fake host recorded.
struct WalkTest : ::testing::Test
{
    FakeRunHost host;
    FileTable table;
    CountedFiles counted;

    // Some tests call this again by hand to start another case within one body. It leaves the host
    // as it is, and also the file faults, which stay set until TearDown.
    void SetUp() override
    {
        ResetRunState();
        table.erase();
        counted = CountedFiles();
        BeginRun();
    }
    // The faults are not held by the fixture, so without this a path made to fail would still be
    // registered in the next test. It also runs after a failed ASSERT.
    void TearDown() override { FileFaults::clear(); }

    // Counts, sizes the table and loads, as a run does.
    void countAndLoad(const TargetList &targets, bool zeroLength = true)
    {
        host.targetList = targets;
        CountFiles(host, host.folderLister, targets, counted);
        table.sizeTo(counted.files);
        LoadFiles(host, host.folderLister, targets, zeroLength, table, counted);
    }

    // Gives the loaded paths in table order, relative to the tree. Records are numbered from 1,
    // and the + 1 in mid() drops the slash after the root: with a root of 6 characters,
    // "/tmp/t/a/x" gives "a/x".
    QStringList paths(const FixtureTree &tree) const
    {
        QStringList out;
        for (qsizetype i = 1; i <= table.count(); ++i)
            out.append(table.pathTextOf(i).mid(tree.root().size() + 1));
        return out;
    }
};

} // namespace

TEST_F(WalkTest, CountsAndLoadsSelectedTargetsDepthFirst)
{
    FixtureTree tree(QStringLiteral(R"(
        a/one.txt=1
        a/.hidden.txt=22
        a/doc.DOC=333
        a/pic.png=4444
        a/sub/deep.txt=55555
        a/sub/z/zz.doc=6
        b/only.txt=7
        b/sub/not.txt=8
        c/skip.txt=9
    )"));
    // The masks are in upper case and still take one.txt, while doc.DOC matches as written. Of the
    // nine files, pic.png fails both masks, b/sub is below a target without sub-folders and c is
    // not selected, which leaves six.
    const TargetList targets = {
        {tree.path(QStringLiteral("a/")) + QStringLiteral("*.TXT;*.DOC"), 1, true},
        {tree.path(QStringLiteral("b/")) + QStringLiteral("*.*"), 0, true},   // without sub-folders
        {tree.path(QStringLiteral("c/")) + QStringLiteral("*.*"), 1, false},  // not selected
    };
    countAndLoad(targets);
    EXPECT_EQ(counted.files, 6);
    EXPECT_EQ(table.count(), 6);
    // A folder's own files come first, in name order, and then its sub-folders.
    EXPECT_EQ(paths(tree), QStringList({"a/.hidden.txt", "a/doc.DOC", "a/one.txt", "a/sub/deep.txt",
                                        "a/sub/z/zz.doc", "b/only.txt"}));
    const FileEntry &e = table(2);
    EXPECT_EQ(table.upperNameOf(e), QStringLiteral("DOC.DOC"));
    EXPECT_EQ(e.Size, 3);
    EXPECT_FALSE(e.Grouped);
    EXPECT_GT(e.WriteTime, 0);
}

// The table holds a folder's path once: every record of the folder reads it from one place.
TEST_F(WalkTest, TheRecordsOfAFolderShareItsPath)
{
    FixtureTree tree(QStringLiteral("a/x=1\na/y=22\na/s/z=333\na/w=4444"));
    countAndLoad({{tree.path(QStringLiteral("a/*.*")), 1, true}});
    ASSERT_EQ(paths(tree), QStringList({"a/w", "a/x", "a/y", "a/s/z"}));
    const QByteArrayView folder = table.folderOf(table(1));
    EXPECT_EQ(folder, QFile::encodeName(tree.path(QStringLiteral("a/"))));
    // Comparing the data pointers, not the text, is what proves the sharing: two equal copies of
    // the path would pass a comparison of contents.
    EXPECT_EQ(table.folderOf(table(2)).data(), folder.data());
    EXPECT_EQ(table.folderOf(table(3)).data(), folder.data());
    EXPECT_EQ(table.folderOf(table(4)), QFile::encodeName(tree.path(QStringLiteral("a/s/"))));
    EXPECT_EQ(table.nameOf(table(4)), "z");
}

// The count takes a/s/y once under each target, so 1 + 2 = 3; the load keeps one record for it and
// lowers the count to 2.
TEST_F(WalkTest, OverlappingTargetsCountAFolderTwiceAndLoadItsFilesOnce)
{
    FixtureTree tree(QStringLiteral("a/x=1\na/s/y=2"));
    host.targetList = {{tree.path(QStringLiteral("a/*.*")), 1, true},
                       {tree.path(QStringLiteral("a/s/*.*")), 1, true}};
    CountFiles(host, host.folderLister, host.targetList, counted);
    EXPECT_EQ(counted.files, 3);
    table.sizeTo(counted.files);
    LoadFiles(host, host.folderLister, host.targetList, true, table, counted);
    EXPECT_EQ(paths(tree), QStringList({"a/x", "a/s/y"}));
    // The file reached again is dropped, so the count the bar shows progress of agrees with the
    // table.
    EXPECT_EQ(counted.files, 2);
}

// The loading walk measures what the counting walk listed instead of listing each folder again:
// a file or folder made between the two walks is not loaded, and a folder that is no longer the
// one that was counted (another folder put in its place) is listed afresh.
TEST_F(WalkTest, TheLoadingWalkMeasuresWhatTheCountingWalkListed)
{
    FixtureTree tree(QStringLiteral("r/a/x=1\nr/a/s/y=22\nr/b/v=333"));
    host.targetList = {{tree.path(QStringLiteral("r/*.*")), 1, true}};
    CountFiles(host, host.folderLister, host.targetList, counted);
    EXPECT_EQ(counted.files, 3);
    tree.write(QStringLiteral("r/a/new"), QByteArray("4444"));
    tree.write(QStringLiteral("r/a/s2/z"), QByteArray("55555"));
    // The counted folder lives on as old-b, outside the target, so the new r/b cannot be given its
    // inode number and is certain to be a different folder.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("r/b")), tree.path(QStringLiteral("old-b"))));
    tree.write(QStringLiteral("r/b/w"), QByteArray("666666"));
    // One record more than was counted; the load leaves the spare out of use, so paths() still
    // gives three.
    table.sizeTo(counted.files + 1);
    LoadFiles(host, host.folderLister, host.targetList, true, table, counted);
    EXPECT_EQ(paths(tree), QStringList({"r/a/x", "r/a/s/y", "r/b/w"}));
}

// The second target to reach a file adds no record but can still turn its reference mark on. Only
// a/s/y lies under both targets; a/x follows the outer one alone.
TEST_F(WalkTest, AFileUnderTwoTargetsIsAReferenceIfEitherTargetIs)
{
    struct Case
    {
        const char *name;
        bool outerReference, innerReference;
        bool xReference, yReference;
    };
    const Case cases[] = {
        {"neither", false, false, false, false},
        {"the inner target only", false, true, false, true},
        {"the outer target only", true, false, true, true},
        {"both", true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FixtureTree tree(QStringLiteral("a/x=1\na/s/y=2"));
        TargetList targets = {{tree.path(QStringLiteral("a/*.*")), 1, true, c.outerReference},
                              {tree.path(QStringLiteral("a/s/*.*")), 1, true, c.innerReference}};
        countAndLoad(targets);
        ASSERT_EQ(paths(tree), QStringList({"a/x", "a/s/y"}));
        EXPECT_EQ(table(1).Reference, c.xReference);
        EXPECT_EQ(table(2).Reference, c.yReference);
        // the file keeps the place of the target that reached it first
        EXPECT_EQ(table(1).Target, 0);
        EXPECT_EQ(table(2).Target, 0);
    }
}

TEST_F(WalkTest, DropsFilesThatCannotBeUsedAndWidensTheStep)
{
    // Five files are counted. The load drops a (cannot be opened), b (its time cannot be read) and
    // e (empty, with zero-length files left out), so 5 - 3 = 2 remain.
    FixtureTree tree(QStringLiteral("d/a=1\nd/b=22\nd/c=333\nd/e\nd/f=4444"));
    FileFaults::failOpen(tree.path(QStringLiteral("d/a")));
    FileFaults::failTime(tree.path(QStringLiteral("d/b")));
    countAndLoad({{tree.path(QStringLiteral("d/*.*")), 1, true}}, /*zeroLength=*/false);
    EXPECT_EQ(paths(tree), QStringList({"d/c", "d/f"}));
    EXPECT_EQ(counted.files, 2);

    // The progress shown is of the files left to load: each drop before a progress point
    // takes one off the work to do.
    SetUp();
    FixtureTree many;
    for (int i = 0; i < 150; ++i)
        many.write(QStringLiteral("d/f%1").arg(i, 3, 10, QLatin1Char('0')), "x");
    // Padding the numbers to three digits makes name order the same as number order, so all twenty
    // failures come before the first progress point. The total shown there is 150 - 20 = 130.
    for (int i = 0; i < 20; ++i)
        FileFaults::failOpen(many.path(QStringLiteral("d/f%1").arg(i, 3, 10, QLatin1Char('0'))));
    // SetUp does not touch the host, so progress from the earlier load would otherwise be compared
    // too.
    host.progress.clear();
    countAndLoad({{many.path(QStringLiteral("d/*.*")), 1, true}});
    EXPECT_EQ(table.count(), 130);
    EXPECT_EQ(host.progress, QList<tf::test::Done>({{101, 130}}));
}

TEST_F(WalkTest, LoadingShowsPercentagesAtItsProgressPoints)
{
    FixtureTree tree;
    for (int i = 0; i < 250; ++i)
        tree.write(QStringLiteral("d/f%1").arg(i, 3, 10, QLatin1Char('0')), "x");
    countAndLoad({{tree.path(QStringLiteral("d/*.*")), 1, true}});
    QStringList loading;
    for (const QString &t : host.texts)
        if (t.startsWith(QStringLiteral("Loading")))
            loading.append(t);
    // The percentages are rounded to the nearest: 101 of 250 is 40.4, shown as 40, and 202 of 250
    // is 80.8, shown as 81. The next point would be 303, past the end, so no 100 % is shown.
    EXPECT_EQ(loading, QStringList({"Loading files,  40 %", "Loading files,  81 %"}));
    EXPECT_EQ(host.progress, QList<tf::test::Done>({{101, 250}, {202, 250}}));
    EXPECT_EQ(table.count(), 250);
}

TEST_F(WalkTest, CountShowsTheRunningTotalAndAStopKeepsThePartialTotal)
{
    FixtureTree tree(QStringLiteral("r/a=1\nr/b=2\nr/s1/c=3\nr/s2/d=4\nr/s3/e=5"));
    host.targetList = {{tree.path(QStringLiteral("r/*.*")), 1, true}};
    // The third yield is the one at the visit of r/s1: stop there, as the Stop button would.
    host.onYield = [](int n) {
        if (n == 3)
            RequestStop();
    };
    CountFiles(host, host.folderLister, host.targetList, counted);
    // Only a and b, directly in r, were added before the stop; c in r/s1 is not counted.
    EXPECT_EQ(counted.files, 2);
    ASSERT_GE(host.texts.size(), 3);
    EXPECT_EQ(host.texts[1], QStringLiteral(" files to analyze")); // first folder: 0 shows nothing
    EXPECT_EQ(host.texts[2], QStringLiteral("2 files to analyze"));
    EXPECT_TRUE(host.folderLister.folder().isEmpty()); // the lister is back where it was
}

TEST_F(WalkTest, PauseHoldsTheCountUntilContinued)
{
    FixtureTree tree(QStringLiteral("r/a=1\nr/s/b=2"));
    host.targetList = {{tree.path(QStringLiteral("r/*.*")), 1, true}};
    int pausedYields = 0;
    // A paused walk has to keep yielding, since the continue can only come from inside a yield.
    // The second yield, which pauses, is not itself counted in pausedYields.
    host.onYield = [&](int n) {
        if (n == 2)
            PauseRun();
        else if (SearchState == StatePaused && ++pausedYields == 5)
            ContinueRun();
    };
    CountFiles(host, host.folderLister, host.targetList, counted);
    EXPECT_EQ(counted.files, 2);
    EXPECT_EQ(pausedYields, 5);
}

TEST_F(WalkTest, SizingTheTableInStepsGivesEmptyRecordsAndTheSameLoad)
{
    FixtureTree tree(QStringLiteral("d/a=1\nd/b=22\nd/s/c=333\nd/s/e\nd/f=4444"));
    const TargetList targets{{tree.path(QStringLiteral("d/*.*")), 1, true}};
    host.targetList = targets;
    CountFiles(host, host.folderLister, targets, counted);
    ASSERT_EQ(counted.files, 5);
    // a record left from before is gone: every record starts empty, none in use
    table.sizeTo(1);
    table.setPath(1, QByteArray("/old/name"));
    table(1).Size = 7;
    // The step of 2 does not divide 5, so the last step has to be a short one for the table to end
    // at exactly 5 records.
    SizeTableForLoading(host, table, counted.files, /*step=*/2);
    ASSERT_EQ(table.size(), 5);
    EXPECT_EQ(table.count(), 0);
    for (qsizetype i = 1; i <= 5; ++i) {
        EXPECT_EQ(table(i).Size, 0);
        EXPECT_TRUE(table.pathOf(i).isEmpty());
    }
    LoadFiles(host, host.folderLister, targets, /*zeroLength=*/true, table, counted);
    EXPECT_EQ(paths(tree), QStringList({"d/a", "d/b", "d/f", "d/s/c", "d/s/e"}));
}

TEST_F(WalkTest, AStopWhileTheTableIsSizedLoadsNothing)
{
    FixtureTree tree(QStringLiteral("d/a=1\nd/b=22\nd/c=333\nd/e=4\nd/f=4444"));
    const TargetList targets{{tree.path(QStringLiteral("d/*.*")), 1, true}};
    host.targetList = targets;
    CountFiles(host, host.folderLister, targets, counted);
    ASSERT_EQ(counted.files, 5);
    bool stopped = false;
    // Set only after the count, so the first yield it sees is one made while the table is being
    // sized.
    host.onYield = [&](int) {
        if (!stopped) {
            stopped = true;
            RequestStop();
        }
    };
    SizeTableForLoading(host, table, counted.files, /*step=*/2);
    EXPECT_TRUE(stopped);
    EXPECT_LT(table.size(), 5);
    // The table is now shorter than the count, and the load must notice the pending stop before it
    // stores a record. The state stays cancelling afterwards.
    LoadFiles(host, host.folderLister, targets, /*zeroLength=*/true, table, counted);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(SearchState, StateCancelling);
}
