// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;

namespace tf {

class MainWindowApi;
struct ZeroFile;

// The main window's calls into the zero-length subsystem.
namespace zerolen {
// The zero-length-only walk, used when only Zero-Length is ticked.
void RunZeroLengthOnlyWalk(MainWindowApi &main);
// Builds and shows the zero-length window from the leading 0-byte run of the table.
void BuildZeroListWindow(MainWindowApi &main);
// Shows these files (a saved list read back) in a fresh zero-length window, as the end of a
// run would: the run's zero-length list becomes these.
void ShowFiles(MainWindowApi &main, const QList<ZeroFile> &files);
// Closes the zero-length window, if it is open.
void CloseWindow();
// The zero-length window while it is open (the same-name window is placed beside it), else nullptr.
QWidget *Window();
} // namespace zerolen

} // namespace tf
