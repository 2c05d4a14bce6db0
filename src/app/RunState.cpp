// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RunState.h"

namespace tf {

// Holds the run-wide globals, which start idle; ResetRunState repeats these starting values, so
// the two lists must stay in step.
qint16 SearchState = StateIdle;
bool ZeroListWanted = false;
bool DupWindowOpen = false;
qint64 FilesToAnalyze = 0;
float ProgressStep = 0;
float ProgressPos = 0;

void ResetRunState()
{
    SearchState = StateIdle;
    ZeroListWanted = false;
    DupWindowOpen = false;
    FilesToAnalyze = 0;
    ProgressStep = 0;
    ProgressPos = 0;
}

} // namespace tf
