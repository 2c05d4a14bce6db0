// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tf {

class MainWindowApi;

// The main window's calls into the same-name subsystem.
namespace samename {
// The same-name analysis with its window.
void RunSameNamePass(MainWindowApi &main);
// Closes the same-name window, if it is open.
void CloseWindow();
} // namespace samename

} // namespace tf
