// SPDX-License-Identifier: GPL-3.0-or-later
// The transitions of the run state word: from every state, each transition and where it leads.
#include "run/RunState.h"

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

TEST(RunState, ResetPutsEveryGlobalBack)
{
    BeginRun();
    ZeroListWanted = true;
    DupWindowOpen = true;
    FilesToAnalyze = 7;
    ProgressStep = 1.5f;
    ProgressPos = 3.0f;
    ResetRunState();
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_FALSE(ZeroListWanted);
    EXPECT_FALSE(DupWindowOpen);
    EXPECT_EQ(FilesToAnalyze, 0);
    EXPECT_EQ(ProgressStep, 0.0f);
    EXPECT_EQ(ProgressPos, 0.0f);
}

} // namespace
} // namespace tf
