// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

class QWidget;

namespace tf {

class FileTable;
class MainWindowApi;
struct RunHandover;
struct SameGroup;

// The main window's calls into the same-name subsystem.
namespace samename {
// The same-name analysis over `table` with its window, placed beside the zero-length window
// when `run` wanted its list, else beside the duplicate window when the run's pass opened it,
// while they are open (MainWindowApi::zeroLengthWindow, duplicateWindow), else beside the main
// window. Gives the same-name total.
qint64 RunSameNamePass(MainWindowApi &main, const FileTable &table, const RunHandover &run);
// Shows these groups (a saved list read back) in a fresh same-name window, placed as the
// analysis places it after `run`: the run's same-name groups become these, each file that is
// also in a listed duplicate group shown so. `stopped`: the list said it is incomplete (its
// caption and a list saved again say so too).
void ShowGroups(MainWindowApi &main, const RunHandover &run, const std::vector<SameGroup> &groups,
                bool stopped = false);
// Closes the same-name window, if it is open. While the analysis fills it, it closes once the
// analysis has ended.
void CloseWindow();
// The same-name window, or nullptr when none is open.
QWidget *Window();
} // namespace samename

} // namespace tf
