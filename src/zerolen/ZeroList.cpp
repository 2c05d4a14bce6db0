// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroList.h"

#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "results/RunResults.h"
#include "platform/PathExists.h"
#include "zerolen/ZeroRows.h"

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// How many records are looked at ahead at most, at once.
constexpr qsizetype CheckRun = 4096;

// Where to look for one record: by name in its folder, opened once for the records of one
// folder that stand next to one another, or by its path (a record alone in its folder, or a
// folder that cannot be opened). The name or path is a zero-ended string in the stretch's bytes.
struct Where
{
    int folderFd = -1;
    size_t at = 0;      // in the stretch's bytes
    size_t length = 0;  // 0: a record without a path
};

// What the look found: whether something still stands at the path (not following a final
// link), and its date.
struct Found
{
    bool found = false;
    PathDates dates;
};

// The places and bytes of a stretch: the threads read them, nobody changes them.
struct Stretch
{
    std::vector<Where> where;
    std::vector<char> bytes;
};

Found lookAt(const Stretch &s, const Where &w)
{
    Found f;
    if (w.length == 0)
        return f;
    const char *const text = s.bytes.data() + w.at;
    if (w.folderFd < 0) {
        f.found = PathExists(QByteArray::fromRawData(text, qsizetype(w.length)), &f.dates);
        return f;
    }
    f.found = PathExistsAt(w.folderFd, text, &f.dates);
    return f;
}

// The looks at a stretch of the table's records, taken ahead on the walk's crew.
class RunLooks
{
public:
    RunLooks() = default;
    RunLooks(const RunLooks &) = delete;
    RunLooks &operator=(const RunLooks &) = delete;
    ~RunLooks()
    {
        m_batch.reset();
        MeasureCrew::shared().settle();
        closeFolders();
    }

    // Looks ahead at records [from, from + count) of the table, which are all of 0 bytes.
    // Records of one folder that stand together are looked up by name in it, opened once.
    void start(const FileTable &table, qsizetype from, qsizetype count)
    {
        m_batch.reset();
        closeFolders();
        auto stretch = std::make_shared<Stretch>();
        stretch->where.resize(size_t(count));
        const PathBook &book = table.book();
        for (qsizetype k = 0; k < count;) {
            const FileEntry &first = table(from + k);
            qsizetype end = k + 1;
            while (end < count && table(from + end).Folder == first.Folder)
                ++end;
            const QByteArrayView folder = book.folderPath(first.Folder);
            int fd = -1;
            if (end - k >= 2 && !folder.isEmpty()) {
                fd = ::open(folder.toByteArray().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0)
                    m_fds.push_back(fd);
            }
            for (qsizetype j = k; j < end; ++j) {
                const FileEntry &e = table(from + j);
                const QByteArrayView name = table.nameOf(e);
                Where &w = stretch->where[size_t(j)];
                w.folderFd = fd;
                w.at = stretch->bytes.size();
                if (fd < 0)
                    stretch->bytes.insert(stretch->bytes.end(), folder.begin(), folder.end());
                stretch->bytes.insert(stretch->bytes.end(), name.begin(), name.end());
                w.length = stretch->bytes.size() - w.at;
                stretch->bytes.push_back('\0');
                if (fd >= 0 && name.isEmpty())
                    w.length = 0;
            }
            k = end;
        }
        m_stretch = stretch;
        if (count >= 8 && MeasureCrew::shared().active()) {
            m_batch = std::make_shared<AheadBatch<Found>>(
                count, [stretch](qsizetype k) { return lookAt(*stretch, stretch->where[size_t(k)]); });
            MeasureCrew::shared().post(m_batch, count);
        }
    }

    Found take(qsizetype k)
    {
        return m_batch ? m_batch->take(k) : lookAt(*m_stretch, m_stretch->where[size_t(k)]);
    }

private:
    void closeFolders()
    {
        // A thread still looking at an abandoned stretch through one of these only gets a
        // result no one takes.
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
    }

    std::shared_ptr<const Stretch> m_stretch;
    std::shared_ptr<AheadBatch<Found>> m_batch;
    std::vector<int> m_fds;
};

// Yields, and waits while the run is paused; true when it was paused.
bool yieldNotingPause(ProgressHost &host)
{
    host.yield();
    if (SearchState != StatePaused)
        return false;
    while (SearchState == StatePaused)
        host.yieldWhilePaused();
    return true;
}

} // namespace

ZeroListOutcome BuildZeroList(ProgressHost &host, const FileTable &table, qsizetype emptyRecords,
                              RunResults &results, ZeroListSink &sink)
{
    ZeroListOutcome outcome;
    results.clearZeroLength();
    results.zeroLengthRan = true;
    const qsizetype zeros = std::clamp<qsizetype>(emptyRecords, 0, table.count());
    results.reserveZeroFiles(zeros);
    RunLooks run;
    for (qsizetype i = 1; i <= zeros;) {
        // The records ahead are looked at together; a pause makes those not yet listed be
        // looked at again after it.
        const qsizetype n = std::min(CheckRun, zeros - i + 1);
        run.start(table, i, n);
        for (qsizetype k = 0; k < n; ++k) {
            const Found l = run.take(k);
            ++outcome.visited;
            const qsizetype record = i++;
            if (l.found) {
                // The table is as it was when the stretch began: it changes only at a stop,
                // which ends the building below.
                ZeroFile z;
                z.file = FileRef::of(table, table(record));
                z.setDates(l.dates);
                results.addZeroFile(z);
                sink.fileAdded(z);
            }
            // A pause holds the building of the list, as it holds every other phase of the run.
            const bool paused = yieldNotingPause(host);
            if (SearchState == StateCancelling || SearchState == StateExiting || !sink.stillWanted()) {
                results.clearZeroLength();
                outcome.stopped = true;
                return outcome;
            }
            if (paused)
                break;
        }
    }
    return outcome;
}

} // namespace tf
