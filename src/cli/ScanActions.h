// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ScanOptions.h"
#include "dups/KeepRules.h"
#include "results/RunResults.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <functional>
#include <vector>

namespace tf::cli {

// Which files of a group stay: the keep rule's policy, and the keep folders (--keep DIR) as
// absolute paths without a trailing '/'.
struct KeepChoice
{
    KeepPolicy policy = KeepPolicy::Newest;
    QList<QByteArray> folders;
};

// True when `path` lies under one of `folders` (or is one of them).
bool UnderKeepFolder(const QByteArray &path, const QList<QByteArray> &folders);

// True when the name is never to be touched: found under a reference target, or lying under a
// keep folder by its path.
bool IsKeepFile(const FileRef &file, const KeepChoice &choice);

// True when a file is a keep file under any of its names (a member's names: NamesOfMembers).
bool IsKeepMember(const QList<FileRef> &names, const KeepChoice &choice);

// One flag per member of the group: the members the keep rule keeps (ChooseKept). The rule
// decides between files: each member is seen with every name it has in the targets
// (CandidateOfNames), so a member is a keep file when any of its names is one, and for
// --keep-first it counts as of the earliest of its names' targets.
std::vector<bool> KeptMembers(const DupGroup &group, const KeepChoice &choice);

// What acting on the groups is asked to do.
struct ActionRequest
{
    ScanAction action = ScanAction::None;
    KeepChoice keep;
    bool dryRun = false;
    // --link only: link a pair whose owner, group, permissions, access list or extended
    // attributes differ (otherwise such a pair is skipped).
    bool linkAnyAttributes = false;
    // Asked before each act: true ends the actions (a Ctrl-C). None: never.
    std::function<bool()> stopRequested;
};

// What acting on the groups came to.
struct ActionTotals
{
    qint64 done = 0;    // names trashed or linked, files shared (with a dry run: that would be)
    qint64 skipped = 0; // names on a "skip" line
    // --reflink: the bytes of the files shared (with a dry run: that would be), the files that
    // shared all their storage with their kept file already and their bytes, and the files
    // kept inside their file system's metadata.
    qint64 sharedBytes = 0;
    qint64 alreadyShared = 0;
    qint64 alreadySharedBytes = 0;
    qint64 inlineFiles = 0;
    bool stopped = false;      // stopRequested ended the actions before the end
    bool outputFailed = false; // a line could not be written to `out`
};

// Acts on every complete duplicate group of `results`: keeps every name of each member that
// KeptMembers keeps, and moves every name of each other member to the trash (MoveToTrashAt) or
// replaces every name of it with a hard link to a kept file. Each step (one name) is checked
// right before it is made, relative to the folders the search saw (FileChecks): the kept file
// is looked up again (the first kept member, under the first of its names, that is still as
// compared), the name is reached through its folder (ReachAsCompared: the folder's identity,
// and the file's identity, size, modification and status change times), and the trash checks
// both again after it wrote its record (StillAsCompared); --link makes its link under a free
// temporary name in the copy's folder, checks both again and renames it over the copy, all
// relative to the held folders, and leaves a pair whose owner, group, permissions, access list
// (ACL) or extended attributes differ (unless `linkAnyAttributes`). A change the action itself
// makes to a file's status change time (a new link to the kept file, a name of a copy taken
// away) is taken (TakeOwnChange), so it does not count as a change. SIGINT, SIGTERM and SIGHUP
// are held while a step is made and its line written (HeldSignals), and `stopRequested` is
// asked before each step. One line per name on `out`, written out before the next step:
// "trash PATH", "link PATH -> KEPT", "skip PATH: REASON"; with `dryRun` nothing is changed
// and the lines read "would trash PATH", "would link PATH -> KEPT". Paths are written as the
// list files write them (ListPathField). Groups not compared to the end are left alone.
//
// --reflink acts once on each file that is not kept (under the first of its names), and makes
// it share the storage of a kept file (StorageSharer::share: the kept files on its device
// first, each under every name it has), with the same checks and signals held around it. Its
// lines: "share PATH -> KEPT" ("would share PATH -> KEPT" with `dryRun`), "already shared
// PATH -> KEPT", "inline PATH", "skip PATH: REASON"; a file system that cannot share storage is
// named once on standard error ("twinfold-scan: the TYPE file system at MOUNT cannot share
// storage between files: its files are skipped") and each of its files skipped.
ActionTotals ActOnDuplicates(const RunResults &results, const ActionRequest &request, FILE *out);

// The last line --reflink writes on standard error, what it came to: "twinfold-scan: shared: N
// files, B bytes; already shared: N files, B bytes; inline: N files; skipped: N files"
// ("would share" for "shared" with `dryRun`); the numbers in their grouped form.
QByteArray SharedStorageCount(const ActionTotals &totals, bool dryRun);

// A test's hook, run by --link right after the temporary link is made and before the last
// checks and the rename over the copy (the copy's path is given); an empty function removes it.
// It is the engine's (tf::SetAfterLinkHook), which the duplicate window's links run too.
void SetAfterLinkHook(std::function<void(const QByteArray &copy)> hook);

} // namespace tf::cli
