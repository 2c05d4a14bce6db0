// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tf {

// What the same-name analysis tells the front that shows what it finds (the same-name window,
// or nothing for a front without one: every call has a default that does nothing). It carries
// only what the analysis found; what a window makes of it (its tree, caption and buttons) is
// the window's.
class SameNameSink
{
public:
    virtual ~SameNameSink() = default;

    // The names are sorted and the groups follow: the result set's same-name groups were
    // emptied.
    virtual void passStarted() {}
    // Group `group` of the result set was found; `firstRecord`, the table index of its first
    // member, is unique in the analysis (a window may key the group's node by it).
    virtual void groupAdded(int group, qsizetype firstRecord) { (void)group; (void)firstRecord; }
    // The analysis has ended, its run state moved on (after a stop too), or `exiting` because
    // the program is closing; `anyListed` says whether it found any group.
    virtual void passEnded(bool anyListed, bool exiting) { (void)anyListed; (void)exiting; }
};

} // namespace tf
