// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tf {

// What the duplicate pass tells the front that shows what it finds (the duplicate window, or
// nothing at all for a headless front: every call has a default that does nothing). It carries
// only what the pass found; what a window makes of it (its parts, caption, buttons and
// pointers) is the window's.
class DupSink
{
public:
    virtual ~DupSink() = default;

    // The pass begins: its result set's duplicate groups (and their marks) were emptied.
    virtual void passStarted() {}
    // Asked before every new group: false when the front has no room for another group (the
    // list is full, and the pass ends).
    virtual bool roomForGroup() { return true; }
    // The groups as the pass finds them, by their index in the pass's result set: a group was
    // added with its first two members (`tag`, the table index of the second, is unique in the
    // pass: a window may key the group's node by it); a further member was added to a group; a
    // group is complete.
    virtual void groupAdded(int group, qsizetype tag) { (void)group; (void)tag; }
    virtual void memberAdded(int group) { (void)group; }
    virtual void groupCompleted(int group) { (void)group; }
    // Every group added so far is final: the pass has examined every file of their size and
    // given their members their other names (a front that streams the groups writes them).
    virtual void groupsFinal() {}
    // The pass has ended, its run state moved on (after a stop too), or `exiting` because the
    // program is closing; `anyListed` says whether it listed any group.
    virtual void passEnded(bool anyListed, bool exiting) { (void)anyListed; (void)exiting; }
};

} // namespace tf
