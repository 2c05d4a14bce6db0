// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

class RunResults;
class TreeModel;

// What the same-name analysis needs of its front end: the results window with its tree and
// buttons, and the main window's run buttons. The same-name window implements it; the
// command-line tool implements it without a window or a tree.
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
    // The window is shown (showWindow); gives its tree, or nullptr for a front without one.
    virtual TreeModel *openWindow() { return &showWindow(); }
    // Group `group` of `results` was found: by default its nodes are added to the tree under
    // `key` (AddSameGroupNodes).
    virtual void groupAdded(TreeModel &tree, const QString &key, const RunResults &results, int group);
    virtual void setWindowCaption(const QString &caption) { (void)caption; }
    // The program is closing: the results window goes away again.
    virtual void closeWindow() {}
    // The analysis has ended: Close reads "&Close", Save is enabled when the tree has nodes,
    // the window's pointer is normal and the window takes the focus. Rename stays as it is.
    virtual void finishWindow(bool saveEnabled) { (void)saveEnabled; }
};

} // namespace tf
