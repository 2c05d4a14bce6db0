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
// Whether the marks of the open duplicate window may be discarded: true when it is not open or
// holds none, else the user's answer to its question (DupFrm::mayDiscardMarks). Asked before
// anything that closes or replaces the window (a new search, a list opened in its place, the
// main window's close).
bool MayDiscardMarks();
// Closes the duplicate window without asking about its marks (MayDiscardMarks is asked
// before); gives false when it refused to close (its pass is filling it).
bool CloseWindow();
// The list the open duplicate window shows is incomplete (a reopened list that said so): the
// result set says so (RunResults::duplicatesStopped), and so does the caption.
void MarkListStopped();
// The duplicate window while it is open, else nullptr (other windows place themselves by it).
QWidget *Window();
} // namespace dups

} // namespace tf
