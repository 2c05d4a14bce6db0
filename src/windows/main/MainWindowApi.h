// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"

#include <QRect>

class QWidget;

namespace tf {

// What the results windows and their analyses need of the main window: the run host (progress
// label, bar, caption, yield, pointer), the window itself for placement, and where its run
// buttons are, which no results window may cover. MainFrm implements it; widget tests of the
// results windows may implement it without a main window.
class MainWindowApi : public RunHost
{
public:
    // The main window as a widget: its frame geometry and minimised state place the other windows.
    virtual QWidget *window() = 0;
    // The rectangle on the screen that holds the run buttons (Start/Stop and Pause/Continue),
    // which the results windows open clear of; empty while they are not on show (the window
    // minimised or hidden, the target editor in the main screen's place) and by default.
    virtual QRect runButtonsArea() const { return QRect(); }
    // The main window's mouse pointer.
    void setMainPointer(Pointer p) { setPointer(p); }
    // The zero-length window and the duplicate window while they are open, else nullptr: the
    // results windows opened after them are placed beside them. A test may give its own.
    virtual QWidget *zeroLengthWindow();
    virtual QWidget *duplicateWindow();
};

} // namespace tf
