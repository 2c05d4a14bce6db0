// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"

#include <QString>

namespace tf {

// What the duplicate pass tells the front that shows its results: the duplicate window, or
// nothing at all for a headless front (every call has a default that does nothing).
class DupSink
{
public:
    virtual ~DupSink() = default;

    // The pass begins: the window is shown, Smart Delete, Delete Selected and Save disabled,
    // its Close button reads "&Stop".
    virtual void passStarted() {}
    // The main window's Pause and Stop buttons.
    virtual void setRunButtonsEnabled(bool enabled) { (void)enabled; }
    // The mouse pointer of the main window and of the results window.
    virtual void setPointers(Pointer main, Pointer results) { (void)main; (void)results; }
    // A new part `index` (1 to 3) came into use: its option button appears (and for the first
    // extra part also "Part 1", with tree part 0 narrowed to the size of the others).
    virtual void partAdded(int index) { (void)index; }
    // Part `index` is shown (the option buttons' click handler).
    virtual void showPart(int index) { (void)index; }
    virtual void setCaption(const QString &caption) { (void)caption; }
    // The pass ended normally or by a stop: Close reads "&Close", Smart Delete and Save are
    // enabled when `anyListed`, the window's pointer is the default.
    virtual void passEnded(bool anyListed) { (void)anyListed; }
    // The pass ended because the program is exiting: the window goes away.
    virtual void unload() {}

    // The groups as the pass finds them, by their index in the pass's result set: a new group
    // is about to begin (false: no further group can be listed, the list is full and the pass
    // ends); a group was added with its first two members (`tag`, the table index of the
    // second, is unique in the pass: the window keys the group's node by it); a further member
    // was added to a group; a group is complete. The window builds its tree nodes from the
    // group's data.
    virtual bool groupStarting() { return true; }
    virtual void groupAdded(int group, qsizetype tag) { (void)group; (void)tag; }
    virtual void memberAdded(int group) { (void)group; }
    virtual void groupCompleted(int group) { (void)group; }
    // Every group added so far is final: the pass has examined every file of their size and
    // given their members their other names (the front that streams the groups writes them).
    virtual void groupsFinal() {}
    // The pass has listed its last group (before the caption and passEnded or unload).
    virtual void listEnded() {}
};

} // namespace tf
