// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroWindows.h"

namespace tf::zerolen {

// All three calls have empty bodies and leave their arguments untouched.
void RunZeroLengthOnlyWalk(MainWindowApi &) {}
void BuildZeroListWindow(MainWindowApi &) {}
void CloseWindow() {}

} // namespace tf::zerolen
