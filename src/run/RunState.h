// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tf {

// The run state word. Every long operation reads it after each of its yields: it waits while
// the state is Paused, goes on while Running, and unwinds on Cancelling or Exiting.
enum SearchStateValue : qint16 {
    StateIdle = 0,
    StateRunning = 1,
    StatePaused = 2,
    StateCancelling = 3,
    StateExiting = 4,
    StateRefreshing = 5,
};

// Run-wide state shared by the windows and the engine. One instance, alive as long as the
// program; tests put it back with ResetRunState().
//
// SearchState is read anywhere and written only through the transitions below, each of which
// names its event and the states it starts from. A transition asked for in any other state
// leaves the state as it is and gives false. Nothing else changes the state: a deletion or a
// rename in a results window in particular never does, so it cannot end the state of the
// analysis or the run beneath it.
extern const qint16 &SearchState;
extern bool ZeroListWanted;   // the zero-length list is to be built at the end of the run
extern bool DupWindowOpen;    // the duplicate pass opened the duplicate window in this run
extern qint64 FilesToAnalyze; // counted files, less those the loading walk dropped
extern float ProgressStep;    // bar width per item of the current phase, in bar pixels
extern float ProgressPos;     // right edge of the filled part of the bar

// Idle -> Running: a run begins (the Start click while idle).
bool BeginRun();
// Running -> Paused: Pause.
bool PauseRun();
// Paused -> Running: Continue.
bool ContinueRun();
// Running, Paused, Cancelling -> Cancelling: a stop is asked for (Stop, the results windows'
// Stop and their confirmed close, Ctrl-C). An exit asked for already stays an exit; idle and
// refreshing are no run to stop.
bool RequestStop();
// Any state but Refreshing -> Exiting: closing the program is asked for (a close during a
// Refresh is refused).
bool RequestExit();
// Running, Paused, Cancelling -> Running: the duplicate pass or the same-name analysis ended,
// normally or by a stop, so that a stop inside it ends that analysis only. Exiting stays.
bool EndPhase();
// Running, Paused, Cancelling -> Idle: the run sequence ended. Exiting stays (the program
// ends instead).
bool EndRun();
// Idle -> Refreshing: the rebuilding of the default targets begins.
bool BeginRefresh();
// Refreshing -> Idle: it ends.
bool EndRefresh();

// Puts every run-wide global back to its start-up value (the state to Idle).
void ResetRunState();

} // namespace tf
