// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/SearchTarget.h"

namespace tf {

class FileTable;
class FolderLister;
class ProgressHost;

// The zero-length-only walk: visits the selected targets once and fills `table` afresh with
// one record (its path and Size 0) for every file of 0 bytes, all in use. Gives the number of
// files it checked. Yields after every file; the label shows the files checked and the records
// stored after each folder's files. A pause holds the walk, any other state than running ends
// it. A file reached again under the same name (the same device, inode and name) is checked but
// not recorded again. Folders it cannot enter and files it cannot measure (other than files
// that are gone) are named to the host (cannotRead).
qint64 FindZeroLengthFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets, FileTable &table);

} // namespace tf
