// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tf {

class FileTable;
class ProgressHost;
class RunResults;
struct ZeroFile;

// What the building of the zero-length list tells the front that shows it: the zero-length
// window, or nothing (twinfold-scan).
class ZeroListSink
{
public:
    virtual ~ZeroListSink() = default;
    // A file was listed (the last of the result set's zero-length files).
    virtual void fileAdded(const ZeroFile &file) { (void)file; }
    // Asked after every yield: false when the list is no longer wanted (its window was closed).
    virtual bool stillWanted() { return true; }
};

// What became of the building.
struct ZeroListOutcome
{
    bool stopped = false;  // a stop, an exit, or a sink that no longer wants it: nothing listed
    qsizetype visited = 0; // 0-byte records read
};

// The zero-length list: records 1 to `emptyRecords` of `table`, the zero-length run the run
// sequence found after the size sort (reading only records in use: a table emptied by a stop
// reads as empty), less the files that are gone (ZeroFileFor), into `results` (its zero-length
// list emptied first). Yields after each record and waits out a pause; a stop or an exit ends
// it with the list emptied again.
ZeroListOutcome BuildZeroList(ProgressHost &host, const FileTable &table, qsizetype emptyRecords,
                              RunResults &results, ZeroListSink &sink);

} // namespace tf
