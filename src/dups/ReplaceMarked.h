// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/CheckedTrash.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <vector>

namespace tf {

class RunResults;

// The two forms of Replace Marked with Links.
enum class LinkForm {
    // Each marked file shares the storage of an unmarked copy of its group (copy-on-write,
    // StorageSharer): it keeps its inode, names, owner, permissions, times and attributes.
    SharedStorage,
    // Each name of a marked file becomes a hard link to an unmarked copy of its group
    // (LinkOverCopy): a name whose owner, group, permissions, access list or extended
    // attributes differ from the copy's is left as it is.
    HardLink,
};

// What Replace Marked with Links did with the marked members of some duplicate groups.
struct ReplaceOutcome
{
    LinkForm form = LinkForm::HardLink; // the form offered (and, unless declined, taken)
    bool nothingMarked = false; // no marked member was listed in the groups: nothing was asked
    bool declined = false;      // the user replaced nothing (No, or Cancel while waiting for the lock)
    bool stopped = false;       // Cancel in the progress dialog: the files after it stayed
    int replaced = 0;           // marked members that now share their group's storage
    qint64 bytes = 0;           // the bytes of those that held storage of their own until now
    QList<TrashSkip> skipped;   // the marked files (or their other names) left as they were, and why
    QList<QByteArray> replacedPaths; // the members replaced, in the groups' order
};

// The reason a marked file stays when every file of its group is marked: the last copy of a
// content is never replaced (there is no unmarked copy to link it to).
QString EveryCopyMarkedForLinksReason();

// The form Replace Marked with Links offers for the marked members of `groups` of `results`:
// SharedStorage when a dry-run sharer (StorageSharer) finds, for at least one of them and
// refused for none, that the file system of the marked file and of an unmarked copy of its
// group can share storage between files; HardLink otherwise (a file whose checks fail tells
// nothing). `yield` runs after each file looked at.
LinkForm OfferedLinkForm(const RunResults &results, const std::vector<int> &groups, const std::function<void()> &yield);

// Replace Marked with Links: the marked members (results.marks()) of the duplicate groups
// `groups` of `results` (their indices; the duplicate window gives the groups of the part on
// show) come to share the storage of an unmarked copy of their group, in the groups' order, in
// the form OfferedLinkForm gives. As a deletion does (MoveCheckedToTrash): the user is asked
// first (Yes/No, the question naming the form); the per-user lock of actions is held
// (TakeWindowActionLock: Retry and Cancel while another process holds it); a progress dialog
// for two files or more, whose Cancel stops after the file in hand; every file is reached
// through the folder the search saw and checked (FileChecks) right before its step, and an
// unmarked copy of its group still as compared is reached and checked too (the one on the same
// device first): a group whose every member is marked keeps its files, and so does a group
// whose unmarked copies are all gone or changed. Each file that fails a check is skipped with
// the reason and the others go on; nothing is ever taken away but the name a link replaces.
//
// SharedStorage: the marked file (under its first name) shares the copy's storage
// (StorageSharer::share); a file found sharing it already counts as replaced. HardLink: every
// name of the marked file (its other names in the targets too) becomes a link to the copy
// (LinkOverCopy: made under a temporary name in the name's held folder and renamed over it
// after the last check; SIGINT, SIGTERM and SIGHUP held meanwhile, HeldInterrupts), unless
// their attributes differ (LinkWouldChangeAttributes); a name that is a name of the copy already
// counts as replaced. The results follow each link (RunResults::nameNowOf, takeOwnChange), so
// that later actions check the files as they are now.
//
// A member whose first name was replaced stays listed, loses its mark and joins
// results.sharing(); the others keep their marks. `yield` runs after each member visited and
// before each file's step.
ReplaceOutcome ReplaceMarkedWithLinks(RunResults &results, const std::vector<int> &groups,
                                      const std::function<void()> &yield);

} // namespace tf
