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
// folder that cannot be opened).
struct Where
{
    QByteArray path;
    int folderFd = -1;
    qsizetype nameAt = 0;
};

// What the look found: whether something still stands at the path (not following a final
// link), and its date.
struct Found
{
    bool found = false;
    FileTime time = 0;
};

Found lookAt(const Where &w)
{
    Found f;
    if (w.path.isEmpty())
        return f;
    if (w.folderFd < 0) {
        f.found = PathExists(w.path, &f.time);
        return f;
    }
    struct stat st;
    f.found = ::fstatat(w.folderFd, w.path.constData() + w.nameAt, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (f.found)
        f.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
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

    std::vector<FileRef> files;

    // Looks ahead at records [from, from + count) of the table, which are all of 0 bytes.
    void start(qsizetype from, qsizetype count)
    {
        m_batch.reset();
        closeFolders();
        files.clear();
        files.reserve(size_t(count));
        for (qsizetype k = 0; k < count; ++k)
            files.push_back(FileRef::of(FileTable(from + k)));
        auto where = std::make_shared<std::vector<Where>>(size_t(count));
        for (qsizetype k = 0; k < count; ++k)
            (*where)[size_t(k)].path = files[size_t(k)].path;
        openFolders(*where);
        m_where = where;
        if (count >= 8 && MeasureCrew::shared().active()) {
            m_batch = std::make_shared<AheadBatch<Found>>(
                count, [where](qsizetype k) { return lookAt((*where)[size_t(k)]); });
            MeasureCrew::shared().post(m_batch, count);
        }
    }

    Found take(qsizetype k) { return m_batch ? m_batch->take(k) : lookAt((*m_where)[size_t(k)]); }

private:
    static qsizetype slashOf(const QByteArray &path) { return path.lastIndexOf('/'); }

    void openFolders(std::vector<Where> &where)
    {
        const size_t n = where.size();
        for (size_t k = 0; k < n;) {
            const QByteArray &path = where[k].path;
            const qsizetype slash = slashOf(path);
            size_t end = k + 1;
            if (slash > 0) {
                const QByteArrayView folder(path.constData(), slash);
                while (end < n && slashOf(where[end].path) == slash
                       && QByteArrayView(where[end].path.constData(), slash) == folder)
                    ++end;
            }
            if (end - k >= 2) {
                const QByteArray folder = path.left(slash);
                const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0) {
                    m_fds.push_back(fd);
                    for (size_t j = k; j < end; ++j) {
                        where[j].folderFd = fd;
                        where[j].nameAt = slash + 1;
                    }
                }
            }
            k = end;
        }
    }

    void closeFolders()
    {
        // A thread still looking at an abandoned stretch through one of these only gets a
        // result no one takes.
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
    }

    std::shared_ptr<const std::vector<Where>> m_where;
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

ZeroListOutcome BuildZeroList(ProgressHost &host, RunResults &results, ZeroListSink &sink)
{
    ZeroListOutcome outcome;
    results.clearZeroLength();
    results.zeroLengthRan = true;
    // Zero-length records are the leading run of the table. A stop empties the table without
    // changing FileCount, so the table's own size bounds the reading too.
    const qsizetype count = std::min<qsizetype>(FileCount, FileTable.size());
    qsizetype zeros = 0;
    while (zeros < count && FileTable(zeros + 1).Size == 0)
        ++zeros;
    results.reserveZeroFiles(zeros);
    RunLooks run;
    for (qsizetype i = 1; i <= zeros;) {
        // The records ahead are looked at together; a pause makes those not yet listed be
        // looked at again after it.
        const qsizetype n = std::min(CheckRun, zeros - i + 1);
        run.start(i, n);
        for (qsizetype k = 0; k < n; ++k) {
            const Found l = run.take(k);
            ++outcome.visited;
            ++i;
            if (l.found) {
                ZeroFile z;
                z.file = run.files[size_t(k)];
                z.dated = true;
                z.file.time = l.time;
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
