// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

class QWidget;

namespace tf {

class MainWindowApi;
struct DupGroup;

// The main window's calls into the duplicate subsystem.
namespace dups {
// The duplicate pass with its window; sets DupWindowOpen.
void RunDuplicatePass(MainWindowApi &main);
// Shows these groups (a saved list read back) in the duplicate window as a pass would list
// them: the run's duplicate groups become these, the window opens (or is emptied first) and
// fills its parts, and takes the focus. Sets DupWindowOpen.
void ShowGroups(MainWindowApi &main, const std::vector<DupGroup> &groups);
// Gives the duplicate window the focus, if it is open.
void FocusWindow();
// Closes the duplicate window; gives false when it refused to close.
bool CloseWindow();
// The duplicate window while it is open, else nullptr (other windows place themselves by it).
QWidget *Window();
} // namespace dups

} // namespace tf
