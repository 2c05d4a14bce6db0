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

// The run state word, shared by the windows and the engine: the one run-wide value a handler
// that runs in a yield (Pause, Stop, a close) and the suspended run both see. One instance, alive
// as long as the program; tests put it back with ResetRunState(). What a run works on (its file
// table) and what one phase hands the next are not here: the run sequence holds them
// (RunSequence) and passes them to each phase.
//
// SearchState is read anywhere and written only through the transitions below, each of which
// names its event and the states it starts from. A transition asked for in any other state
// leaves the state as it is and gives false. Nothing else changes the state: a deletion or a
// rename in a results window in particular never does, so it cannot end the state of the
// analysis or the run beneath it.
extern const qint16 &SearchState;

// Idle -> Running: a run begins (the Start click while idle).
bool BeginRun();
// Running -> Paused: Pause.
bool PauseRun();
// Paused -> Running: Continue.
bool ContinueRun();
// Running, Paused, Cancelling -> Cancelling: a stop of the phase in hand is asked for (the
// results windows' Stop and their confirmed close, Ctrl-C). An exit asked for already stays an
// exit; idle and refreshing are no run to stop.
bool RequestStop();
// The same, for the whole run (the main window's Stop): the phase in hand ends as on any stop,
// and the end of that phase (EndPhase) then leaves the state Cancelling, so that no later phase
// runs and the run ends as a stopped one. The next BeginRun, EndRun or ResetRunState forgets it.
bool RequestRunStop();
// Whether the stop asked for is the whole run's (RequestRunStop since the run began).
bool RunStopRequested();
// Any state but Refreshing -> Exiting: closing the program is asked for (a close during a
// Refresh is refused).
bool RequestExit();
// Running, Paused, Cancelling -> Running: the duplicate pass or the same-name analysis ended,
// normally or by a stop, so that a stop inside it ends that analysis only. Exiting stays, and
// so does Cancelling when the stop is the whole run's (RequestRunStop).
bool EndPhase();
// Running, Paused, Cancelling -> Idle: the run sequence ended. Exiting stays (the program
// ends instead).
bool EndRun();
// Idle -> Refreshing: the rebuilding of the default targets begins.
bool BeginRefresh();
// Refreshing -> Idle: it ends.
bool EndRefresh();

// Puts the state back to its start-up value, Idle (for tests).
void ResetRunState();

} // namespace tf
