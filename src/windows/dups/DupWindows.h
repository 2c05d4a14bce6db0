// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace tf {

class FileTable;
class MainWindowApi;

// The main window's calls into the duplicate subsystem.
namespace dups {
// The duplicate pass over `table` with its window, which it opens (or the one open already).
void RunDuplicatePass(MainWindowApi &main, FileTable &table);
// Gives the duplicate window the focus, if it is open.
void FocusWindow();
// Closes the duplicate window; gives false when it refused to close.
bool CloseWindow();
// The duplicate window while it is open, else nullptr (other windows place themselves by it).
QWidget *Window();
} // namespace dups

} // namespace tf
