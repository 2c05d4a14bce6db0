// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroList.h"

#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "results/RunResults.h"
#include "platform/PathExists.h"
#include "zerolen/ZeroRows.h"

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// How many records are looked at together, on the walk's threads, ahead of their rows.
constexpr qsizetype CheckRun = 256;

// One record's look: whether something still stands at its path (not following a final link),
// and its date. Records of one folder next to one another are looked up by name in the folder,
// opened once; a record alone in its folder, or in a folder that cannot be opened, by its path.
struct Look
{
    FileRef file;
    int folderFd = -1;
    qsizetype nameAt = 0;
    bool found = false;
    FileTime time = 0;
};

class RunLooks
{
public:
    RunLooks() = default;
    RunLooks(const RunLooks &) = delete;
    RunLooks &operator=(const RunLooks &) = delete;
    ~RunLooks() { closeFolders(); }

    std::vector<Look> looks;

    // Looks at records [from, from + count) of the table, which are all of 0 bytes.
    void take(qsizetype from, qsizetype count)
    {
        closeFolders();
        looks.assign(size_t(count), Look());
        for (qsizetype k = 0; k < count; ++k)
            looks[size_t(k)].file = FileRef::of(FileTable(from + k));
        openFolders();
        MeasureCrew::shared().each(count, [this](qsizetype k) { look(looks[size_t(k)]); });
    }

private:
    static qsizetype slashOf(const QByteArray &path) { return path.lastIndexOf('/'); }

    void openFolders()
    {
        const size_t n = looks.size();
        for (size_t k = 0; k < n;) {
            const QByteArray &path = looks[k].file.path;
            const qsizetype slash = slashOf(path);
            size_t end = k + 1;
            if (slash > 0) {
                const QByteArrayView folder(path.constData(), slash);
                while (end < n && slashOf(looks[end].file.path) == slash
                       && QByteArrayView(looks[end].file.path.constData(), slash) == folder)
                    ++end;
            }
            if (end - k >= 2) {
                const QByteArray folder = path.left(slash);
                const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0) {
                    m_fds.push_back(fd);
                    for (size_t j = k; j < end; ++j) {
                        looks[j].folderFd = fd;
                        looks[j].nameAt = slash + 1;
                    }
                }
            }
            k = end;
        }
    }

    static void look(Look &l)
    {
        const QByteArray &path = l.file.path;
        if (path.isEmpty())
            return;
        if (l.folderFd < 0) {
            l.found = PathExists(path, &l.time);
            return;
        }
        struct stat st;
        l.found = ::fstatat(l.folderFd, path.constData() + l.nameAt, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (l.found)
            l.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }

    void closeFolders()
    {
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
    }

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
        run.take(i, n);
        for (qsizetype k = 0; k < n; ++k) {
            const Look &l = run.looks[size_t(k)];
            ++outcome.visited;
            ++i;
            if (l.found) {
                ZeroFile z;
                z.file = l.file;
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
