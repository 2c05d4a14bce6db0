// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tf {

class MainWindowApi;

// The main window's calls into the zero-length subsystem.
namespace zerolen {
// The zero-length-only walk, used when only Zero-Length is ticked.
void RunZeroLengthOnlyWalk(MainWindowApi &main);
// Builds and shows the zero-length window from the leading 0-byte run of the table.
void BuildZeroListWindow(MainWindowApi &main);
// Closes the zero-length window, if it is open.
void CloseWindow();
} // namespace zerolen

} // namespace tf
