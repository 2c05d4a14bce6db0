// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/FolderWalk.h"
#include "run/SearchTarget.h"

#include <functional>

namespace tf {

class FileTable;
class FolderLister;
class ProgressHost;

// The top level of every walk: calls `visit` with the folder, the spec list and the sub-folder
// flag of each selected target, in list order, and stops after any target once the run is no
// longer running. A line without a folder or without specs names nothing to search.
void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &folder, const QString &specs,
                                                    bool withSubfolders)> &visit);
// The same, with the target's place in the list and its reference flag.
void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &folder, const QString &specs,
                                                    bool withSubfolders, qint32 index,
                                                    bool reference)> &visit);

// The same with the whole target and its place in the order of the targets: the places of the
// targets before it, each taking one, a file target one per named file (SearchTarget::places).
void ForEachTargetToWalk(const TargetList &targets,
                         const std::function<void(const SearchTarget &target, qint32 place)> &visit);

// The walks see the file system through the folder walk (collect/FolderWalk.h) and the
// lister's listing; the lister passed in is left as it was.

// Each walk applies the filter of each target (SearchTarget::filter) in the same way, so the
// counting walk counts what the loading walk loads.

// What the counting walk hands the loading walk that follows it: the number of matching files
// it counted (the loading walk takes off each file it drops), each folder's listing (used once
// by the loading walk, then freed) and the room the loading walk takes at once for the folders
// and names it will store.
struct CountedFiles
{
    qint64 files = 0;
    FolderListings listings;
    qsizetype folders = 0;
    qsizetype folderBytes = 0;
    qsizetype nameBytes = 0;
};

// The counting walk: totals the matching files of the selected targets in `counted` (whose
// listings and room it fills afresh). Yields once per folder; a stop leaves the partial total.
// It names each folder it cannot enter to the host (cannotRead); the loading walk does not
// name them again.
void CountFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets, CountedFiles &counted);

// Sizes `table` to `records` empty records for the loading walk, none of them in use. Filling
// that many records is a long step on a large tree, so it fills `step` records at a time and
// yields between steps (waiting while paused); once the run is no longer running it stops,
// leaving the table shorter, for the loading walk then stores nothing.
inline constexpr qsizetype TableSizingStep = qsizetype(1) << 16;
void SizeTableForLoading(ProgressHost &host, FileTable &table, qint64 records, qsizetype step = TableSizingStep);

// The loading walk: visits the same folders in the same order and stores in `table` one record
// per file it can open, measure and date (files of 0 bytes only when `zeroLength`), from record
// 1 on (the records in use are those it stored). Every file it cannot use is dropped from
// counted.files, and so is a file it reaches again under the same name (the same device, inode
// and name: overlapping targets, a bind mount), which keeps its first record. A file it cannot
// measure for another reason than being gone is named to the host. Its progress is the records
// stored of counted.files. Expects the table sized; takes room for the folders and names the
// counting walk listed before it stores any, and frees the counted listings at its end.
void LoadFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets, bool zeroLength,
               FileTable &table, CountedFiles &counted);

} // namespace tf
