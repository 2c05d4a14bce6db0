// SPDX-License-Identifier: GPL-3.0-or-later
// The transitions of the run state word: from every state, each transition and where it leads;
// and the run sequence's own table and hand-over, which each phase is given.
#include "run/RunSequence.h"
#include "run/RunState.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// Puts the state into `s` through the transitions themselves.
void reach(qint16 s)
{
    ResetRunState();
    switch (s) {
    case StateIdle: break;
    case StateRunning: BeginRun(); break;
    case StatePaused: BeginRun(); PauseRun(); break;
    case StateCancelling: BeginRun(); RequestStop(); break;
    case StateExiting: RequestExit(); break;
    case StateRefreshing: BeginRefresh(); break;
    }
    ASSERT_EQ(SearchState, s);
}

constexpr qint16 I = StateIdle, R = StateRunning, P = StatePaused, C = StateCancelling,
                 X = StateExiting, F = StateRefreshing;
constexpr qint16 N = -1; // refused: the state stays as it was and the transition gives false

struct Row
{
    const char *name;
    bool (*transition)();
    qint16 to[6]; // from Idle, Running, Paused, Cancelling, Exiting, Refreshing
};

const Row Table[] = {
    //                                   from: I  R  P  C  X  F
    {"BeginRun", BeginRun, /*            */ {R, N, N, N, N, N}},
    {"PauseRun", PauseRun, /*            */ {N, P, N, N, N, N}},
    {"ContinueRun", ContinueRun, /*      */ {N, N, R, N, N, N}},
    {"RequestStop", RequestStop, /*      */ {N, C, C, C, N, N}},
    {"RequestExit", RequestExit, /*      */ {X, X, X, X, X, N}},
    {"EndPhase", EndPhase, /*            */ {N, R, R, R, N, N}},
    {"EndRun", EndRun, /*                */ {N, I, I, I, N, N}},
    {"BeginRefresh", BeginRefresh, /*    */ {F, N, N, N, N, N}},
    {"EndRefresh", EndRefresh, /*        */ {N, N, N, N, N, I}},
};

TEST(RunState, EveryTransitionFromEveryState)
{
    for (const Row &row : Table) {
        for (qint16 from = StateIdle; from <= StateRefreshing; ++from) {
            SCOPED_TRACE(testing::Message() << row.name << " from " << from);
            reach(from);
            const qint16 expected = row.to[from];
            EXPECT_EQ(row.transition(), expected != N);
            EXPECT_EQ(SearchState, expected != N ? expected : from);
        }
    }
    ResetRunState();
}

TEST(RunState, ResetPutsTheStateBack)
{
    BeginRun();
    PauseRun();
    ResetRunState();
    EXPECT_EQ(SearchState, StateIdle);
}

// The run sequence owns the run's table and what one phase hands the next: each analysis is
// given that table and that hand-over, and what it gives back is kept for the phases after it
// and for the front end.
TEST(RunSequence, EachPhaseIsGivenTheRunsTableAndWhatThePhasesBeforeItHandedOn)
{
    ResetRunState();
    test::FixtureTree tree(QStringLiteral("z1\nz2\na=12\nb=12\nc=345"));
    RunSequence run;
    test::FakeRunHost host;
    host.targetList = test::FakeRunHost::targetsFor({tree.root() + QStringLiteral("/*.*")});
    QStringList phases;
    host.onFindDuplicates = [&](FileTable &table) {
        phases.append(QStringLiteral("duplicates"));
        EXPECT_EQ(&table, &run.table());
        EXPECT_EQ(table.count(), 5);
        return true; // its window opened
    };
    host.onBuildZeroList = [&](const FileTable &table, const RunHandover &handover) {
        phases.append(QStringLiteral("zero-length list"));
        EXPECT_EQ(&table, &run.table());
        EXPECT_TRUE(handover.zeroListWanted);
        EXPECT_TRUE(handover.dupWindowOpen);
        // the zero-length run of the table as the size sort left it
        EXPECT_EQ(handover.emptyRecords, 2);
        EXPECT_EQ(table(1).Size, 0);
        EXPECT_EQ(table(2).Size, 0);
        EXPECT_EQ(table(3).Size, 2);
    };
    host.onFindSameNames = [&](const FileTable &table, const RunHandover &handover) -> qint64 {
        phases.append(QStringLiteral("same names"));
        EXPECT_EQ(&table, &run.table());
        EXPECT_TRUE(handover.dupWindowOpen);
        return 7;
    };
    run.run(host);
    EXPECT_EQ(phases, QStringList({QStringLiteral("duplicates"), QStringLiteral("zero-length list"),
                                   QStringLiteral("same names")}));
    EXPECT_EQ(run.handover().filesToAnalyze, 5);
    EXPECT_EQ(run.handover().sameTotal, 7);
    EXPECT_EQ(run.table().count(), 5);
    EXPECT_EQ(SearchState, StateIdle);

    // The next run's count first shows the total the run before handed on. (The Start button
    // clears what the results windows of the run before stood for, as here.)
    run.handover().zeroListWanted = false;
    run.handover().dupWindowOpen = false;
    host.texts.clear();
    host.runOptions = RunOptions{false, false, true};
    host.onFindSameNames = nullptr;
    run.run(host);
    ASSERT_GE(host.texts.size(), 4);
    EXPECT_EQ(host.texts[3], QStringLiteral("5 files to analyze"));
    EXPECT_FALSE(run.handover().dupWindowOpen); // no duplicate pass in this run
    EXPECT_EQ(run.handover().sameTotal, 0);

    // The zero-length-only walk: its records are the zero-length run, its count the files checked.
    host.runOptions = RunOptions{true, false, false};
    bool listed = false;
    host.onFindZeroLengthFiles = [&](FileTable &table) -> qint64 {
        EXPECT_EQ(&table, &run.table());
        table.sizeTo(3);
        return 10;
    };
    host.onBuildZeroList = [&](const FileTable &, const RunHandover &handover) {
        listed = true;
        EXPECT_EQ(handover.emptyRecords, 3);
    };
    run.run(host);
    EXPECT_TRUE(listed);
    EXPECT_EQ(run.handover().filesToAnalyze, 10);

    // A stopped run empties the table.
    host.runOptions = RunOptions{};
    host.yields = 0;
    host.onYield = [](int n) {
        if (n == 3)
            RequestStop();
    };
    run.run(host);
    EXPECT_EQ(run.table().size(), 0);
    EXPECT_TRUE(host.progressText().startsWith(QStringLiteral("(canceled) ")));
    ResetRunState();
}

} // namespace
} // namespace tf
