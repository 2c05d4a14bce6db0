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
extern qint16 SearchState;
extern bool ZeroListWanted;   // the zero-length list is to be built at the end of the run
extern bool DupWindowOpen;    // the duplicate pass opened the duplicate window in this run
extern qint64 FilesToAnalyze; // counted files, less those the loading walk dropped
extern float ProgressStep;    // bar width per item of the current phase, in bar pixels
extern float ProgressPos;     // right edge of the filled part of the bar

void ResetRunState();

} // namespace tf
