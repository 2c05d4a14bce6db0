// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

class QWidget;

namespace tf {

class MainWindowApi;
struct SameGroup;

// The main window's calls into the same-name subsystem.
namespace samename {
// The same-name analysis with its window.
void RunSameNamePass(MainWindowApi &main);
// Shows these groups (a saved list read back) in a fresh same-name window, as the analysis
// would: the run's same-name groups become these, each file that is also in a listed
// duplicate group shown so.
void ShowGroups(MainWindowApi &main, const std::vector<SameGroup> &groups);
// Closes the same-name window, if it is open. While the analysis fills it, it closes once the
// analysis has ended.
void CloseWindow();
// The same-name window, or nullptr when none is open.
QWidget *Window();

// Where the window is placed from: the zero-length window when the zero-length list is
// wanted, else the duplicate window when it is open. Set by the main window's wiring; a hook
// left empty or giving nullptr falls back to the next window in that order.
extern std::function<QWidget *()> ZeroLenWindowHook;
extern std::function<QWidget *()> DupWindowHook;
} // namespace samename

} // namespace tf
