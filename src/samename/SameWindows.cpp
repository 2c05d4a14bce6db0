// SPDX-License-Identifier: GPL-3.0-or-later
#include "samename/SameWindows.h"

namespace tf::samename {

void RunSameNamePass(MainWindowApi &) {}
void CloseWindow() {}

} // namespace tf::samename
