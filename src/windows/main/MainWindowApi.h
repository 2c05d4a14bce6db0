// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"

class QWidget;

namespace tf {

// What the results windows and their analyses need of the main window: the run host (progress
// label, bar, caption, yield, pointer), the window itself for placement, and the two run
// buttons that the duplicate and same-name passes disable while they work. MainFrm implements
// it; widget tests of the results windows may implement it without a main window.
class MainWindowApi : public RunHost
{
public:
    // The main window as a widget: its frame geometry and minimised state place the other windows.
    virtual QWidget *window() = 0;
    // Enables or disables the Pause/Continue and the Stop button together.
    virtual void setRunButtonsEnabled(bool enabled) = 0;
    // The main window's mouse pointer.
    void setMainPointer(Pointer p) { setPointer(p); }
    // The zero-length window and the duplicate window while they are open, else nullptr: the
    // results windows opened after them are placed beside them. A test may give its own.
    virtual QWidget *zeroLengthWindow();
    virtual QWidget *duplicateWindow();
};

} // namespace tf
