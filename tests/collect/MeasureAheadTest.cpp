// SPDX-License-Identifier: GPL-3.0-or-later
// The walks measure a folder's files ahead on a few threads and take the results in listing
// order: what they store, count, show and report is the same on any number of threads, and a
// pause makes what was measured ahead be measured again after it.
#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/RunState.h"
#include "run/Walks.h"
#include "results/RunResults.h"
#include "platform/FileAccess.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "zerolen/ZeroLengthWalk.h"
#include "zerolen/ZeroList.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tf;
using namespace tf::test;

namespace {

// A folder of many files (every third one empty) in a few sub-folders, so that the threads
// have runs of files to share.
QString manyFiles()
{
    QString d;
    for (int i = 0; i < 300; ++i)
        d += QStringLiteral("big/f%1%2\n").arg(i, 3, 10, QLatin1Char('0')).arg(i % 3 == 0 ? QString() : QStringLiteral("=x"));
    for (int i = 0; i < 40; ++i)
        d += QStringLiteral("big/sub/g%1%2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i % 2 ? QString() : QStringLiteral("=yy"));
    d += QStringLiteral("other/one=1\nother/zero\n");
    return d;
}

// What a walk leaves that anyone sees: the records, the counts, the texts, the bar and the
// reports.
struct Seen
{
    QStringList records; // path and size, in table order
    qint64 filesToAnalyze = 0;
    qsizetype fileCount = 0;
    QStringList texts;
    QList<tf::test::Done> progress;
    QList<Unreadable> unreadable;
    QStringList listed; // the zero-length list

    bool operator==(const Seen &) const = default;
};

class MeasureAhead : public RunningPhase, public ::testing::WithParamInterface<int>
{
protected:
    // The files counted (less those dropped), or checked by the zero-length walk.
    qint64 filesToAnalyze = 0;

    void SetUp() override
    {
        RunningPhase::SetUp();
        SetWalkThreads(GetParam());
    }
    void TearDown() override
    {
        SetWalkThreads(0);
        RunningPhase::TearDown();
    }

    TargetList targetsOf(const FixtureTree &tree) const
    {
        return {{tree.root() + QStringLiteral("/*.*"), 1, true}};
    }

    Seen seen(const FixtureTree &tree, const FakeRunHost &h) const
    {
        Seen s;
        for (qsizetype i = 1; i <= table.count() && i <= table.size(); ++i)
            s.records.append(table.pathTextOf(i).mid(tree.root().size() + 1) + QLatin1Char(' ')
                             + QString::number(table(i).Size));
        s.filesToAnalyze = filesToAnalyze;
        s.fileCount = table.count();
        s.texts = h.texts;
        s.progress = h.progress;
        s.unreadable = h.unreadable;
        return s;
    }

    Seen load(const FixtureTree &tree, int threads, const std::function<void()> &betweenWalks = {},
              bool withFaults = false)
    {
        SetWalkThreads(threads);
        ResetRun();
        BeginRun();
        if (withFaults)
            faults(tree);
        FakeRunHost h;
        const TargetList targets = targetsOf(tree);
        h.targetList = targets;
        CountedFiles counted;
        CountFiles(h, h.folderLister, targets, counted);
        if (betweenWalks)
            betweenWalks();
        table.sizeTo(counted.files);
        LoadFiles(h, h.folderLister, targets, true, table, counted);
        filesToAnalyze = counted.files;
        return seen(tree, h);
    }

    Seen zero(const FixtureTree &tree, int threads)
    {
        SetWalkThreads(threads);
        ResetRun();
        BeginRun();
        faults(tree);
        FileFaults::failOpen(tree.path(QStringLiteral("big/f153"))); // an empty one
        FakeRunHost h;
        const TargetList targets = targetsOf(tree);
        h.targetList = targets;
        filesToAnalyze = FindZeroLengthFiles(h, h.folderLister, targets, table);
        RunResults results;
        ZeroListSink sink;
        BuildZeroList(h, table, table.count(), results, sink);
        Seen s = seen(tree, h);
        for (const ZeroFile &z : results.zeroFiles())
            s.listed.append(QFile::decodeName(z.file.path).mid(tree.root().size() + 1));
        return s;
    }

    void faults(const FixtureTree &tree) const
    {
        FileFaults::failOpen(tree.path(QStringLiteral("big/f150")));
        FileFaults::failTime(tree.path(QStringLiteral("big/f151")));
        FileFaults::failOpen(tree.path(QStringLiteral("big/sub/g07")));
    }
};

} // namespace

TEST_P(MeasureAhead, TheLoadingWalkStoresCountsShowsAndReportsAsOnOneThread)
{
    FixtureTree tree(manyFiles());
    const Seen alone = load(tree, 1, {}, true);
    const Seen crew = load(tree, GetParam(), {}, true);
    EXPECT_EQ(crew, alone);
    EXPECT_EQ(alone.fileCount, 342 - 3);
    ASSERT_EQ(alone.unreadable.size(), 3);
    EXPECT_TRUE(alone.unreadable[0].first.endsWith("big/f150"));
    EXPECT_TRUE(alone.unreadable[1].first.endsWith("big/f151"));
    EXPECT_TRUE(alone.unreadable[2].first.endsWith("big/sub/g07"));
}

TEST_P(MeasureAhead, TheZeroLengthWalkAndItsListAreAsOnOneThread)
{
    FixtureTree tree(manyFiles());
    const Seen alone = zero(tree, 1);
    const Seen crew = zero(tree, GetParam());
    EXPECT_EQ(crew, alone);
    EXPECT_EQ(alone.filesToAnalyze, 342);
    // Empty: 100 in big (f150 and f153 refused), 20 in big/sub (g07 refused), other/zero.
    EXPECT_EQ(alone.fileCount, 98 + 19 + 1);
    EXPECT_EQ(alone.listed.size(), alone.fileCount);
    EXPECT_EQ(alone.unreadable.size(), 4);
}

TEST_P(MeasureAhead, FilesGoneOrChangedAfterTheListingAreDroppedSilently)
{
    const auto change = [](const FixtureTree &tree) {
        return [&tree] {
            QFile::remove(tree.path(QStringLiteral("big/f010")));
            QFile::remove(tree.path(QStringLiteral("big/f020")));
            QDir().mkdir(tree.path(QStringLiteral("big/f020"))); // a folder now
            QFile::remove(tree.path(QStringLiteral("big/f030")));
            ASSERT_EQ(::symlink("f031", QFile::encodeName(tree.path(QStringLiteral("big/f030"))).constData()), 0);
        };
    };
    FixtureTree a(manyFiles());
    const Seen alone = load(a, 1, change(a));
    FixtureTree b(manyFiles());
    const Seen crew = load(b, GetParam(), change(b));
    EXPECT_EQ(crew, alone);
    EXPECT_EQ(crew.fileCount, 342 - 3);
    EXPECT_EQ(crew.filesToAnalyze, 342 - 3);
    EXPECT_TRUE(crew.unreadable.isEmpty());
    EXPECT_FALSE(crew.records.contains(QStringLiteral("big/f010 1")));
    EXPECT_TRUE(crew.records.contains(QStringLiteral("big/f011 1")));
}

// The threads have measured the whole folder ahead when the pause comes; what changes during
// the pause is what the walk then sees.
TEST_P(MeasureAhead, APauseInTheZeroLengthWalkMeasuresTheFilesAheadAgain)
{
    FixtureTree tree;
    for (int i = 0; i < 50; ++i)
        tree.add(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')));
    FakeRunHost h;
    h.targetList = targetsOf(tree);
    // Yield 1 is the walk's start, 2 the folder's, 3 follows e00.
    h.onYield = [&](int n) {
        if (n == 3) {
            MeasureCrew::shared().finishPosted();
            PauseRun();
        } else if (n == 4) {
            tree.write(QStringLiteral("e40"), "grown");
            QFile::remove(tree.path(QStringLiteral("e41")));
            ContinueRun();
        }
    };
    EXPECT_EQ(FindZeroLengthFiles(h, h.folderLister, h.targetList, table), 50);
    EXPECT_EQ(table.count(), 48);
    for (qsizetype i = 1; i <= table.count(); ++i) {
        EXPECT_FALSE(table.pathTextOf(i).endsWith(QStringLiteral("/e40")));
        EXPECT_FALSE(table.pathTextOf(i).endsWith(QStringLiteral("/e41")));
    }
}

TEST_P(MeasureAhead, APauseInTheLoadingWalkMeasuresTheFilesAheadAgain)
{
    FixtureTree tree;
    for (int i = 0; i < 250; ++i)
        tree.add(QStringLiteral("f%1=x").arg(i, 3, 10, QLatin1Char('0')));
    FakeRunHost h;
    h.targetList = targetsOf(tree);
    CountedFiles counted;
    CountFiles(h, h.folderLister, h.targetList, counted);
    table.sizeTo(counted.files);
    // The loading walk's first yields: its start, the folder's, the progress point after the
    // 101st record.
    const int before = h.yields;
    h.onYield = [&](int n) {
        if (n == before + 3) {
            MeasureCrew::shared().finishPosted();
            PauseRun();
        } else if (n == before + 4) {
            tree.write(QStringLiteral("f200"), "grown");
            QFile::remove(tree.path(QStringLiteral("f201")));
            ContinueRun();
        }
    };
    LoadFiles(h, h.folderLister, h.targetList, true, table, counted);
    EXPECT_EQ(table.count(), 249);
    EXPECT_EQ(counted.files, 249);
    // Record 1 is f000.
    EXPECT_TRUE(table.pathTextOf(201).endsWith(QStringLiteral("/f200")));
    EXPECT_EQ(table(201).Size, 5);
    EXPECT_TRUE(table.pathTextOf(202).endsWith(QStringLiteral("/f202")));
}

TEST_P(MeasureAhead, APauseWhileTheZeroLengthListIsBuiltLooksAtTheFilesAheadAgain)
{
    FixtureTree tree;
    for (int i = 0; i < 40; ++i)
        tree.add(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')));
    FakeRunHost h;
    h.targetList = targetsOf(tree);
    FindZeroLengthFiles(h, h.folderLister, h.targetList, table);
    ASSERT_EQ(table.count(), 40);
    const int before = h.yields;
    // The list's first yield follows its first record.
    h.onYield = [&](int n) {
        if (n == before + 1) {
            MeasureCrew::shared().finishPosted();
            PauseRun();
        } else if (n == before + 2) {
            QFile::remove(tree.path(QStringLiteral("e30")));
            ContinueRun();
        }
    };
    RunResults results;
    ZeroListSink sink;
    const ZeroListOutcome outcome = BuildZeroList(h, table, table.count(), results, sink);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.visited, 40);
    ASSERT_EQ(results.zeroFiles().size(), 39);
    for (const ZeroFile &z : results.zeroFiles())
        EXPECT_FALSE(z.file.path.bytes().endsWith("/e30"));
}

INSTANTIATE_TEST_SUITE_P(Threads, MeasureAhead, ::testing::Values(2, 6));
