// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/SearchTarget.h"

#include <functional>

namespace tf {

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

// The counting walk: totals the matching files of the selected targets in FilesToAnalyze.
// Yields once per folder; a stop leaves the partial total. It names each folder it cannot
// enter to the host (cannotRead); the loading walk does not name them again.
void CountFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets);

// Sizes the table to FilesToAnalyze empty records for the loading walk. Filling that many
// records is a long step on a large tree, so it fills `step` records at a time and yields
// between steps (waiting while paused); once the run is no longer running it stops, leaving
// the table shorter, for the loading walk then stores nothing.
inline constexpr qsizetype TableSizingStep = qsizetype(1) << 16;
void SizeTableForLoading(ProgressHost &host, qsizetype step = TableSizingStep);

// The loading walk: visits the same folders in the same order and stores one record per file
// it can open, measure and date (files of 0 bytes only when `zeroLength`). Every file it
// cannot use is dropped from FilesToAnalyze, and so is a file it reaches again under the same
// name (the same device, inode and name: overlapping targets, a bind mount), which keeps its
// first record. A file it cannot measure for another reason than being gone is named to the
// host. Expects the table sized and ProgressStep set; takes room for the folders and names
// the counting walk listed before it stores any.
void LoadFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets, bool zeroLength);

} // namespace tf
