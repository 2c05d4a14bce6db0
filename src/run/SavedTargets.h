// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"
#include "run/SearchTarget.h"

#include <optional>

namespace tf {

// The target list and the three options as the program last showed them, kept in the settings
// file (platform/Settings.h) so that the next start shows them instead of the drives.
//
// The lines are a list of small records, one a line: its text, whether sub-folders are searched
// (the item data: 1 or 0), whether it is selected and whether it is a reference ("Keep") target.
// A line whose text holds bytes that are not UTF-8 (a lossless text, platform/LosslessText.h)
// keeps its exact bytes too ("TextBytes", read in place of the text), so it comes back as it
// was. A line whose folder no longer exists is kept as it is: the walks pass over a folder
// that is gone, and the editor opens the nearest folder above it.
struct SavedTargets
{
    TargetList lines;
    RunOptions options;
};

// What the settings file holds; nothing when it holds no target line (none saved yet, or a file
// that cannot be read or parsed, or whose lines are all unusable). A line without text or
// without a '/' is left out; a flag that is not "true" or "false" takes its default (sub-folders
// searched, selected, not a reference, option ticked), and options all unticked read as all
// ticked.
std::optional<SavedTargets> LoadSavedTargets();
// Replaces what the settings file holds of the target list and the options.
void SaveTargets(const TargetList &lines, const RunOptions &options);

} // namespace tf
