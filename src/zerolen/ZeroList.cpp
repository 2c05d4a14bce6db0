// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroList.h"

#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "results/RunResults.h"
#include "zerolen/ZeroRows.h"

namespace tf {

ZeroListOutcome BuildZeroList(ProgressHost &host, RunResults &results, ZeroListSink &sink)
{
    ZeroListOutcome outcome;
    results.clearZeroLength();
    results.zeroLengthRan = true;
    // Zero-length records are the leading run of the table. A stop empties the table without
    // changing FileCount, so the table's own size bounds the reading too.
    const qsizetype count = FileCount;
    qsizetype zeros = 0;
    while (zeros < count && zeros < FileTable.size() && FileTable(zeros + 1).Size == 0)
        ++zeros;
    results.reserveZeroFiles(zeros);
    ZeroLook look;
    for (qsizetype i = 1; i <= count && i <= FileTable.size(); ++i) {
        const FileEntry &entry = FileTable(i);
        if (entry.Size != 0)
            break;
        ++outcome.visited;
        if (const std::optional<ZeroFile> z = look.fileFor(FileRef::of(entry))) {
            results.addZeroFile(*z);
            sink.fileAdded(*z);
        }
        // A pause holds the building of the list, as it holds every other phase of the run.
        YieldAndWait(host);
        if (SearchState == StateCancelling || SearchState == StateExiting || !sink.stillWanted()) {
            results.clearZeroLength();
            outcome.stopped = true;
            return outcome;
        }
    }
    return outcome;
}

} // namespace tf
