// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "targets/SearchTarget.h"

namespace tf {

class FolderLister;
class ProgressHost;

// The counting walk: totals the matching files of the selected targets in FilesToAnalyze.
// Yields once per folder; a stop leaves the partial total.
void CountFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets);

// The loading walk: visits the same folders in the same order and stores one record per file
// it can open, measure and date (files of 0 bytes only when `zeroLength`). Every file it
// cannot use is dropped from FilesToAnalyze. Expects the table sized and ProgressStep set.
void LoadFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets,
               bool zeroLength);

} // namespace tf
