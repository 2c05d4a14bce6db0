// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

class TreeModel;

// What the same-name analysis needs of its front end: the results window with its tree and
// buttons, and the main window's run buttons. The same-name window implements it; the
// command-line tool implements it with a tree of its own and no window.
class SameNameSink
{
public:
    virtual ~SameNameSink() = default;

    // Enables or disables the main window's Pause/Continue and Stop buttons together.
    virtual void setRunButtonsEnabled(bool enabled) { (void)enabled; }
    // Shows the results window without blocking (placed beside the window before it), with
    // Rename and Save disabled, Close reading "&Stop" and the busy pointers; gives the tree to
    // fill. The tree stays valid until the analysis has returned.
    virtual TreeModel &showWindow() = 0;
    virtual void setWindowCaption(const QString &caption) { (void)caption; }
    // The program is closing: the results window goes away again.
    virtual void closeWindow() {}
    // The analysis has ended: Close reads "&Close", Save is enabled when the tree has nodes,
    // the window's pointer is normal and the window takes the focus. Rename stays as it is.
    virtual void finishWindow(bool saveEnabled) { (void)saveEnabled; }
};

} // namespace tf
