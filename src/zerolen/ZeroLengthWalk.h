// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/SearchTarget.h"

namespace tf {

class FolderLister;
class ProgressHost;

// The zero-length-only walk: visits the selected targets once and appends one record
// (its path and Size 0) to the file table for every file of 0 bytes. FileCount counts the
// records, FilesToAnalyze every file checked. Yields after every file; the label shows the two
// counts after each folder's files. A pause holds the walk, any other state than running ends it.
// A file reached again under the same name (the same device, inode and name) is checked but
// not recorded again. Folders it cannot enter and files it cannot measure (other than files
// that are gone) are named to the host (cannotRead).
void FindZeroLengthFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets);

} // namespace tf
