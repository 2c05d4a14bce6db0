// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tf {

class FingerprintCache;
struct FingerprintCacheOptions;
class DupSink;
class FileTable;
class ProgressHost;
class RunResults;

// The duplicate pass. Walks the records in use of `table` (sorted by size) one size stretch (the
// entries of one size) after another, and lists every set of files with byte-for-byte equal contents as a
// group in `results` (its duplicate groups are emptied first; members in table order), telling
// `sink` of each group as it grows (roomForGroup, groupAdded, memberAdded, groupCompleted):
// a sink that has no room for a new group ends the pass with the list full. Files of 0 bytes are never grouped, and two entries that name one file (the same
// device and inode) are never put in one group. A file is grouped only while it is still what
// the loading walk measured (length, time, identity); one that is not, reads shorter than its
// length or cannot be read takes no further part in its size stretch, and one that cannot be opened or
// read is named to `host.cannotRead` once. Progress goes to `host`, the window side of the
// pass to `sink` (passStarted, then the groups, then passEnded once the run state has moved
// on). Yields often; waits while paused and ends on a stop or exit; a pass that ends before it
// has examined every file for a stop or an exit sets `results.duplicatesStopped`. Afterwards
// the run state is Running again unless the program is exiting or the whole run was stopped
// (RequestRunStop).
void FindDuplicates(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink);

// The fingerprint cache the pass uses from now on (null: none, the default). The front ends
// set it for a run; it must outlive every pass that uses it. With a cache the pass reads no
// stretch of a file whose fingerprint the cache knows for the file's present state, and keeps
// what it computed of each file (also the block where a comparison found it different from
// another file, and the whole file when a comparison read it whole), so a pair told apart once
// is told apart again unread; files are still compared byte for byte before they are grouped
// (see FingerprintCache).
void SetDuplicateCache(FingerprintCache *cache);
FingerprintCache *DuplicateCache();
// The options the front ends open the pass's cache with: rows written aside, 4,096 to a
// transaction (a pass stores them in the order of the table's key, so a transaction adds pages
// one after the other and the writer folds the log in as it goes), the database opened at its
// first use.
FingerprintCacheOptions DuplicatePassCacheOptions();

} // namespace tf
