// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupWindows.h"

#include "app/RunState.h"

namespace tf::dups {

// Runs no pass and makes no window: DupWindowOpen is just cleared, closing succeeds, and callers
// must expect a null Window().
void RunDuplicatePass(MainWindowApi &) { DupWindowOpen = false; }
void FocusWindow() {}
bool CloseWindow() { return true; }
QWidget *Window() { return nullptr; }

} // namespace tf::dups
