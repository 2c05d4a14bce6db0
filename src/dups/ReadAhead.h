// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/CompareContents.h"
#include "platform/FileAccess.h"
#include "run/ThreadCrew.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tf {

// Readers for the duplicate pass. A few threads open the files the pass will need next, in the
// order it will need them, check each against what the loading walk measured (length, time,
// identity), read its first bytes (and, when asked, its last ones), hash them and close it (or
// hand the open file over), so the pass finds each member's first bytes ready and opens none of
// them itself. The pass plans the reads (add) and takes the results (take) strictly in the
// order it planned them; the readers never get more than a window of reads ahead of the last
// result taken, so the results held stay bounded and a pass that waits (paused) or ends holds
// the readers too. The readers touch no table entry and no run state; the pass makes every
// decision from what they hand it, as from reads of its own.
class HeadReaders
{
public:

    // One file to read.
    struct Member
    {
        QByteArray path;
        FileFacts measured;     // what the loading walk measured (identity not checked if 0)
        qint64 headLength = 0;  // bytes read from the start
        qint64 tailLength = 0;  // bytes read at the end, after the first ones (0: none)
        qsizetype entry = 0;    // the table index the pass reads it for
        // Its folder (the key in the readers' FolderDescriptors, FolderDescriptors::None for
        // none) and where its name begins in `path`: the file is opened by its name in its
        // folder when that folder is kept open.
        quint32 folder = FolderDescriptors::None;
        qsizetype nameAt = 0;
        // The hashes of its first and last bytes are known already (to a fingerprint cache):
        // nothing is read of it (headLength and tailLength 0), its read gives them, and the
        // comparisons of `compare` go by them.
        bool known = false;
        ContentHash knownHead, knownTail;
    };

    // The members of one read, read in their order: one member of a large run, or the members
    // of a small run. With `compare`, the reader goes on as the pass would: it compares in
    // full (CompareContents) each pair of members whose first bytes (and last ones) agree (for
    // a known member: whose hashes of them agree),
    // first member by first member, leaving out members found changed or already matched, and
    // confirms (ConfirmContents) each member whose first bytes are its whole contents and
    // match another's, so the pass finds those verdicts made.
    struct Job
    {
        std::vector<Member> members;
        bool keepOpen = false; // hand the open files over (the pass then closes them)
        bool compare = false;
        // Without `compare`: confirm (ConfirmContents) each member whose first bytes are its
        // whole contents, in a second open right after its first bytes were read.
        bool confirmWhole = false;
        // With `compare`: the pairs known to differ already (members i and j: apart[i * n + j],
        // n the number of members; empty: none), which are not compared.
        std::vector<char> apart;
    };

    // Where a read stopped short; the errno value of a failed call is in `error`, 0 for a read
    // that gave fewer bytes than asked.
    enum class Failure { None, Open, NotAsMeasured, Head, Seek, Tail };

    struct Read
    {
        qsizetype entry = 0;
        Failure failure = Failure::None;
        int error = 0;
        QByteArray bytes;  // the first bytes (all headLength of them when nothing failed)
        ContentHash head, tail; // the hashes of the first and last bytes read, told apart by key()
        FileHandle handle = InvalidHandle; // with keepOpen, unless the open failed
        bool known = false; // a known member's: nothing read, the hashes it was given
    };

    // A comparison made by a reader: members `first` and `second` (indices into the job's
    // members) and how it came out.
    struct Pair
    {
        int first = 0, second = 0;
        Comparison comparison;
    };

    struct Result
    {
        std::vector<Read> reads;          // one per member
        std::vector<Pair> pairs;          // the comparisons made, in the order made
        std::vector<char> confirmedMade;  // per member: a confirmation was made
        std::vector<FileOutcome> confirmed; // its outcome
    };

    // At most `threads` readers (four times as many, up to 32, when the first files planned
    // are not in memory: reads from the disk mostly wait), started as the reads planned find
    // none idle; at most `window` members planned ahead of the results taken. `folders` (which
    // must outlive the readers; none: every file is opened by its path) keeps the members'
    // folders open.
    HeadReaders(int threads, size_t window, FolderDescriptors *folders = nullptr);
    ~HeadReaders(); // stops and joins the readers; closes the handles of results not taken
    HeadReaders(const HeadReaders &) = delete;
    HeadReaders &operator=(const HeadReaders &) = delete;

    // How many more members may be planned now.
    size_t room() const;
    // Plans the next reads, all at once (together no more members than room() allows, or one
    // job of any size when nothing is pending).
    void add(std::vector<Job> &jobs);
    // How many members are planned and not taken.
    size_t pending() const;
    // The result of the oldest job not taken yet (there must be one); runs `whileWaiting`
    // every few milliseconds while it is not ready.
    Result take(const std::function<void()> &whileWaiting);

    // Work of a second kind, for the run the pass is at: each task (a hash of a stretch, a
    // comparison) writes its own result, which the pass then takes in its own order. The
    // readers take tasks up before any read planned. Returns when every task is done; runs
    // `goOn` every few milliseconds meanwhile, and when it gives false, the tasks not begun
    // are left out, those under way are told to give up (abandoned() turns true) and it
    // returns false once they have.
    bool perform(std::vector<std::function<void()>> &tasks, const std::function<bool()> &goOn);
    // Whether the tasks under way are to give up (their results are not taken).
    const std::atomic<bool> &abandoned() const { return m_abandon; }

private:
    struct Slot
    {
        Job job;
        Result result;
        bool ready = false;
    };

    void start(const std::vector<Job> &first);
    // Wakes or starts readers so that `wanted` are at work (up to the most that may run);
    // under the lock, giving how many to wake and to start.
    std::pair<size_t, size_t> toRouse(size_t wanted) const;
    void rouse(std::pair<size_t, size_t> counts);
    void read();
    static void perform(const Job &job, bool cold, FolderDescriptors *folders, Result &result);

    std::vector<Slot> m_slots;
    ThreadCrew m_threads;
    size_t m_window;
    int m_threadCount;
    int m_maxThreads = 0;   // how many may start
    FolderDescriptors *m_folders;
    bool m_running = false; // the threads are started with the first reads planned
    bool m_cold = false;    // the first files planned were not in memory
    size_t m_planned = 0; // jobs planned
    size_t m_started = 0; // jobs a reader has taken up
    size_t m_taken = 0;   // results taken
    size_t m_pendingMembers = 0;
    size_t m_waitingMembers = 0; // members of the jobs planned that no reader has taken up
    bool m_stop = false;
    int m_idle = 0;             // readers waiting for a read to be planned
    bool m_waiting = false;     // the pass waits for a result
    mutable std::mutex m_mutex;
    std::condition_variable m_work;  // a read was planned, or the readers are to stop
    std::condition_variable m_ready; // a result is ready, or the last task is done
    std::vector<std::function<void()>> m_tasks;
    size_t m_taskNext = 0;  // the next task to take up
    size_t m_tasksDone = 0;
    bool m_waitingTasks = false; // the pass waits for the tasks
    std::atomic<bool> m_abandon{false};
};

// What a hash of a stretch of a file made beside the pass came to: Done (with the hash), Failed
// (the file's outcome tells why) or Stopped (abandoned).
struct StretchHashing
{
    enum class State { Done, Failed, Stopped } state = State::Stopped;
    FileOutcome failed;
    ContentHash hash;
};

// Opens the file (OpenForReadConcurrently), holds it to its measurement and hashes `length`
// bytes from `offset` on; a read that fails makes it unreadable, one that gives fewer bytes
// makes it changed. Gives up between blocks once `stop` is set.
StretchHashing HashStretchConcurrently(const MeasuredFile &file, qint64 offset, qint64 length,
                                       const std::atomic<bool> &stop);

// How many reader threads the duplicate pass starts: from the environment variable
// TWINFOLD_READERS when it is set (0: none, the pass reads everything itself), else from the
// machine (one per core but one, at least 2 and at most 8), unless a test has set it with
// SetReadAheadThreads.
int ReadAheadThreads();
// Negative: the default. `evenInMemory` is accepted for older callers and changes nothing: the
// readers work whether the files are in memory or not.
void SetReadAheadThreads(int threads, bool evenInMemory = false);

} // namespace tf
