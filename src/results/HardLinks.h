// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/FileChecks.h"
#include "results/RunResults.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tf {

// Freeing the space of a copy by making its name a hard link to a kept file of the same
// contents: the name stays, and names the kept file from then on. The command line's --link
// makes it for every name of each copy of a group, the duplicate window's "Replace Marked with
// Links..." for every name of each marked file where its file system cannot share storage
// (SharedStorage.h). Both reach the copy and the kept file first, as every action on a file of
// a result does (FileChecks), and hold the action lock (ActionLock) around the whole set.
//
// A hard link changes what the copy's name shows: its owner, group, permissions, access list
// and extended attributes become the kept file's (LinkWouldChangeAttributes tells, so that such
// a pair can be left alone). The link is made under a free temporary name in the copy's held
// folder and renamed over the copy only after the last check of both files, so that a failure
// leaves the copy as it was and no temporary name behind. No step removes the last name of a
// content: the copy's name goes only in the rename that makes it a name of the kept file.

// Both files through their held folders, as StillAsCompared checks them: empty when both are
// still as compared, else the copy's reason, or the kept file's after "the kept file: ".
// `keptFine`, when given, says whether the kept file was.
QString BothStillAsCompared(const FileRef &copy, const ReachedFile &copyAt, const FileRef &kept,
                            const ReachedFile &keptAt, bool *keptFine = nullptr);

// Why making the name `copy` (reached at `copyAt`) a link to `kept` (reached at `keptAt`) would
// change what the name shows: "it has another owner than the kept file", "... another group
// ...", "it has other permissions than the kept file (0600, the kept file 0644)", "it has
// another access list (ACL) than the kept file", "it has other extended attributes than the
// kept file"; or why the attributes cannot be read (the kept file's after "the kept file: ").
// Each file's attributes are read through a descriptor opened in its held folder, never through
// a link, which must be the file compared. Empty when nothing would change. (A file system
// without extended attributes has none to differ.)
QString LinkWouldChangeAttributes(const FileRef &copy, const ReachedFile &copyAt, const FileRef &kept,
                                  const ReachedFile &keptAt);

// Replaces the name `copy` (reached at `copyAt`, its facts as compared) with a hard link to
// `kept` (reached at `keptAt`), relative to the held folders: both are checked
// (BothStillAsCompared), a link to the kept file is made under a free temporary name
// (".twinfold-link-" and 16 hexadecimal digits) in the copy's folder, both are checked again and
// the new name is checked to be the kept file, and then it is renamed over the copy. On any
// failure the temporary name is removed again and the copy stays as it was. The new link
// changes the kept file's status change time: the action's own change, which `kept` takes
// (TakeOwnChange), also when the link is taken away again. Gives an empty text when the name is
// now a name of the kept file, else why not (the kept file's reasons after "the kept file: ").
// A name that is already a name of the kept file (the same device and inode) is refused.
QString LinkOverCopy(const FileRef &copy, const ReachedFile &copyAt, FileRef &kept, const ReachedFile &keptAt);

// A test's hook, run by LinkOverCopy right after the temporary link is made and before the
// last checks and the rename over the copy (the copy's path is given); an empty function
// removes it.
void SetAfterLinkHook(std::function<void(const QByteArray &copy)> hook);

} // namespace tf
