// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tf {

class DupResults;
class DupSink;
class ProgressHost;

// The duplicate pass. Walks FileTable (sorted by size) run by run, where a run is a stretch of
// entries of equal size, and lists every set of files with byte-for-byte equal contents as a
// group in `results`: a group node keyed "P" + the table index of its second member, with the
// size as its text and " - N duplicates" once complete, followed by one file node per member in
// table order. Files of 0 bytes are never grouped, and two entries that name one file (the same
// device and inode) are never put in one group. A file is grouped only while it is still what
// the loading walk measured (length, time, identity); one that is not, reads shorter than its
// length or cannot be read takes no further part in its run, and one that cannot be opened or
// read is named to `host.cannotRead` once. Progress goes to `host`, the window side of the
// pass to `sink`. Yields often; waits while paused and ends on a stop or exit. Afterwards the
// run state is Running again unless the program is exiting.
void FindDuplicates(ProgressHost &host, DupResults &results, DupSink &sink);

} // namespace tf
