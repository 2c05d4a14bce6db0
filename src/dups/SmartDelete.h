// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <functional>

namespace tf {

class DupResults;

// The marking of Smart Delete: clears every mark in every part in use, then in every group that
// is expanded (or in every group when `skipClosedFolders` is false) marks all file nodes but the
// one to keep, the newest (`keepNewest`) or the oldest by last-write time, read afresh from each
// file by its node's path bytes. The file kept is always one whose time could be read: a file
// that has vanished or can no longer be read is never kept in place of one that can, and a
// group where no time can be read gets no mark. Of files with the same time the one listed
// first is kept. `yield` runs after every node visited. Gives the number of file nodes marked.
qint32 MarkForSmartDelete(DupResults &results, bool skipClosedFolders, bool keepNewest,
                          const std::function<void()> &yield);

} // namespace tf
