// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;

namespace tf {

class FileTable;
class MainWindowApi;
struct RunHandover;
struct ZeroFile;

// The main window's calls into the zero-length subsystem.
namespace zerolen {
// The zero-length-only walk into `table`, used when only Zero-Length is ticked; gives the
// number of files it checked.
qint64 RunZeroLengthOnlyWalk(MainWindowApi &main, FileTable &table);
// Builds and shows the zero-length window from the zero-length run of `table`
// (run.emptyRecords), placed beside the duplicate window when the run's pass opened it.
void BuildZeroListWindow(MainWindowApi &main, const FileTable &table, const RunHandover &run);
// Shows these files (a saved list read back) in a fresh zero-length window, placed as at the end
// of `run`: the run's zero-length list becomes these. `stopped`: the list said it is
// incomplete (its caption and a list saved again say so too).
void ShowFiles(MainWindowApi &main, const RunHandover &run, const QList<ZeroFile> &files, bool stopped = false);
// Closes the zero-length window, if it is open.
void CloseWindow();
// The zero-length window while it is open (the same-name window is placed beside it), else nullptr.
QWidget *Window();
} // namespace zerolen

} // namespace tf
