// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/ReadAhead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tf {

namespace {

std::atomic<int> chosenThreads{-1};

// How many files at the start of the plan are looked at to tell whether the files are in
// memory already, and how many more readers start when they are not.
constexpr size_t Probes = 16;
constexpr int ColdFactor = 4;
constexpr int MaxThreads = 32;
// The block in which a reader hashes a stretch.
constexpr qint64 StretchBlock = 65536;
// How many files waiting to be read call for one more reader at work.
constexpr size_t ReadsPerReader = 8;
// From the disk, the files of a small run are asked for whole up to this length (a comparison
// reads them whole), else their first and last bytes.
constexpr qint64 AdviseWhole = 65536;

// Whether the first `length` bytes of a file are all in memory (a plain open: only a hint).
bool inMemory(const QByteArray &path, qint64 length)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool resident = true;
    if (length > 0) {
        void *map = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            resident = false;
        } else {
            const qint64 page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> pages(size_t((length + page - 1) / page));
            resident = ::mincore(map, size_t(length), pages.data()) == 0
                       && std::all_of(pages.begin(), pages.end(), [](unsigned char c) { return (c & 1) != 0; });
            ::munmap(map, size_t(length));
        }
    }
    ::close(fd);
    return resident;
}

// Reads one member: opens it, holds it to its measurement, reads and hashes its first bytes
// and, when asked, its last ones.
FilePlace placeOf(const HeadReaders::Member &m, FolderDescriptors *folders)
{
    return FilePlace{folders, m.folder, m.nameAt};
}

// Fills `r`, whose bytes the pass sized already (so the readers allocate nothing that the pass
// then holds or frees: each thread's allocations stay in its own heap).
void readMember(const HeadReaders::Member &job, bool keepOpen, FolderDescriptors *folders, HeadReaders::Read &r)
{
    using Failure = HeadReaders::Failure;
    r.entry = job.entry;
    if (job.known) {
        r.known = true;
        r.head = job.knownHead;
        r.tail = job.knownTail;
        return;
    }
    FileFacts now;
    bool timeKnown = true, readFault = false;
    const FileHandle h = OpenForReadConcurrently(job.path, now, timeKnown, readFault, placeOf(job, folders));
    if (h == InvalidHandle) {
        r.failure = Failure::Open;
        r.error = errno;
        return;
    }
    const FileFacts &m = job.measured;
    auto done = [&](Failure failure, int error) {
        r.failure = failure;
        r.error = error;
        if (keepOpen)
            r.handle = h;
        else
            CloseConcurrently(h);
    };
    if (now.size != m.size || !timeKnown || now.time != m.time || (m.id.inode != 0 && !(now.id == m.id)))
        return done(Failure::NotAsMeasured, 0);
    Q_ASSERT(r.bytes.size() == job.headLength);
    qint64 got = ReadConcurrently(h, r.bytes.data(), job.headLength, 0, readFault);
    if (got != job.headLength)
        return done(Failure::Head, got < 0 ? errno : 0);
    r.head = HashBytes(r.bytes.constData(), job.headLength);
    if (job.tailLength > 0) {
        const qint64 from = m.size - job.tailLength;
        if (from < 0)
            return done(Failure::Seek, EINVAL);
        thread_local std::vector<char> tail;
        tail.resize(size_t(job.tailLength));
        got = ReadConcurrently(h, tail.data(), job.tailLength, from, readFault);
        if (got != job.tailLength)
            return done(Failure::Tail, got < 0 ? errno : 0);
        r.tail = HashBytes(tail.data(), job.tailLength);
    }
    return done(Failure::None, 0);
}

} // namespace

HeadReaders::HeadReaders(int threads, size_t window, FolderDescriptors *folders)
    : m_slots(std::max<size_t>(window, 1)), m_window(std::max<size_t>(window, 1)), m_threadCount(threads),
      m_folders(folders)
{
}

void HeadReaders::start(const std::vector<Job> &first)
{
    // Reads from the disk wait rather than work: with more of them under way at once the disk
    // serves them sooner, while reads from memory only contend for the cores.
    std::vector<const Member *> sample;
    for (const Job &job : first)
        for (const Member &m : job.members)
            sample.push_back(&m);
    const size_t probes = std::min<size_t>(sample.size(), Probes);
    size_t resident = 0;
    for (size_t i = 0; i < probes; ++i) {
        const Member &m = *sample[i * sample.size() / probes];
        resident += inMemory(m.path, m.headLength) ? 1 : 0;
    }
    m_cold = resident * 10 < probes * 9;
    m_maxThreads = m_cold ? std::min(m_threadCount * ColdFactor, MaxThreads) : m_threadCount;
}

HeadReaders::~HeadReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_threads.join();
    for (size_t i = m_taken; i < m_started; ++i)
        for (const Read &r : m_slots[i % m_slots.size()].result.reads)
            CloseConcurrently(r.handle);
}

size_t HeadReaders::room() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingMembers >= m_window ? 0 : m_window - m_pendingMembers;
}

size_t HeadReaders::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingMembers;
}

void HeadReaders::add(std::vector<Job> &jobs)
{
    if (!m_running && !jobs.empty()) {
        m_running = true;
        start(jobs);
    }
    std::pair<size_t, size_t> counts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Job &job : jobs) {
            Slot &s = m_slots[m_planned % m_slots.size()];
            const size_t n = job.members.size();
            m_pendingMembers += n;
            m_waitingMembers += n;
            s.job = std::move(job);
            s.result = Result();
            s.result.reads.resize(n);
            for (size_t i = 0; i < n; ++i)
                s.result.reads[i].bytes.resize(s.job.members[i].headLength);
            if (s.job.compare || s.job.confirmWhole) {
                s.result.pairs.reserve(s.job.compare ? n : 0);
                s.result.confirmedMade.assign(n, 0);
                s.result.confirmed.assign(n, FileOutcome());
            }
            s.ready = false;
            ++m_planned;
        }
        // One reader at work per few files waiting (a reader goes on from read to read while
        // there are any): a plan of a few files starts one reader, and readers are not woken
        // by the handful.
        counts = toRouse((m_waitingMembers + ReadsPerReader - 1) / ReadsPerReader);
    }
    jobs.clear();
    rouse(counts);
}

std::pair<size_t, size_t> HeadReaders::toRouse(size_t wanted) const
{
    wanted = std::min(wanted, size_t(m_maxThreads));
    const size_t working = m_threads.size() - size_t(m_idle);
    if (wanted <= working)
        return {0, 0};
    const size_t wake = std::min(wanted - working, size_t(m_idle));
    return {wake, std::min(wanted - working - wake, size_t(m_maxThreads) - m_threads.size())};
}

void HeadReaders::rouse(std::pair<size_t, size_t> counts)
{
    for (size_t i = 0; i < counts.first; ++i)
        m_work.notify_one();
    for (size_t i = 0; i < counts.second; ++i)
        m_threads.add([this] { read(); });
}

bool HeadReaders::perform(std::vector<std::function<void()>> &tasks, const std::function<bool()> &goOn)
{
    if (tasks.empty())
        return true;
    if (!m_running) {
        m_running = true;
        m_maxThreads = m_threadCount;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tasks = std::move(tasks);
    tasks.clear();
    m_taskNext = m_tasksDone = 0;
    m_abandon = false;
    // Each task is a read of its own: one reader for each.
    const auto counts = toRouse(m_tasks.size());
    lock.unlock();
    rouse(counts);
    lock.lock();
    bool completed = true;
    while (m_tasksDone < m_tasks.size()) {
        m_waitingTasks = true;
        const bool late = m_ready.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout;
        m_waitingTasks = false;
        if (late && completed && goOn) {
            lock.unlock();
            const bool go = goOn();
            lock.lock();
            if (!go) {
                completed = false;
                m_abandon = true;
                m_tasksDone += m_tasks.size() - m_taskNext;
                m_taskNext = m_tasks.size();
            }
        }
    }
    m_tasks.clear();
    m_taskNext = m_tasksDone = 0;
    m_abandon = false;
    return completed;
}

HeadReaders::Result HeadReaders::take(const std::function<void()> &whileWaiting)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot &s = m_slots[m_taken % m_slots.size()];
    while (!s.ready) {
        m_waiting = true;
        const bool late = m_ready.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout;
        m_waiting = false;
        if (late && whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    Result r = std::move(s.result);
    m_pendingMembers -= s.job.members.size();
    s.result = Result();
    s.job = Job();
    s.ready = false;
    ++m_taken;
    return r;
}

void HeadReaders::read()
{
    for (;;) {
        size_t i;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_work.wait(lock, [this] { return m_stop || m_taskNext < m_tasks.size() || m_started < m_planned; });
            --m_idle;
            if (m_stop)
                return;
            if (m_taskNext < m_tasks.size()) {
                // The run the pass is at first.
                const size_t t = m_taskNext++;
                lock.unlock();
                m_tasks[t]();
                lock.lock();
                if (++m_tasksDone == m_tasks.size() && m_waitingTasks) {
                    lock.unlock();
                    m_ready.notify_one();
                }
                continue;
            }
            i = m_started++;
            m_waitingMembers -= m_slots[i % m_slots.size()].job.members.size();
        }
        // The slot is the reader's until it is ready: the pass plans into other slots (no more
        // jobs are planned than there are slots ahead of the last one taken).
        Slot &s = m_slots[i % m_slots.size()];
        perform(s.job, m_cold, m_folders, s.result);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            s.ready = true;
            if (i != m_taken || !m_waiting)
                continue;
        }
        m_ready.notify_one();
    }
}

void HeadReaders::perform(const Job &job, bool cold, FolderDescriptors *folders, Result &res)
{
    const size_t n = job.members.size();
    // From the disk, the stretches the reads below need are asked for all at once first, so
    // they are fetched together rather than one wait after the other.
    for (size_t i = 0; cold && n > 1 && i < n; ++i) {
        const Member &m = job.members[i];
        if (m.known)
            continue; // nothing is read of it here
        const int fd = ::open(m.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue; // only a hint
        const qint64 whole = job.compare && m.measured.size <= AdviseWhole ? m.measured.size : m.headLength;
        ::posix_fadvise(fd, 0, off_t(whole), POSIX_FADV_WILLNEED);
        if (m.tailLength > 0)
            ::posix_fadvise(fd, off_t(m.measured.size - m.tailLength), off_t(m.tailLength), POSIX_FADV_WILLNEED);
        ::close(fd);
    }
    for (size_t i = 0; i < n; ++i)
        readMember(job.members[i], job.keepOpen, folders, res.reads[i]);
    for (size_t i = 0; job.confirmWhole && !job.compare && i < n; ++i) {
        const Member &m = job.members[i];
        if (res.reads[i].failure != Failure::None || m.headLength != m.measured.size)
            continue;
        res.confirmed[i] = ConfirmContents(MeasuredFile{m.path, &m.measured, placeOf(m, folders)},
                                           res.reads[i].bytes, Access::Concurrent);
        res.confirmedMade[i] = 1;
    }
    if (!job.compare)
        return;
    thread_local std::vector<char> out, matched;
    out.assign(n, 0);
    matched.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = res.reads[i].failure != Failure::None;
    auto confirm = [&](size_t i) {
        if (!res.confirmedMade[i]) {
            const Member &m = job.members[i];
            res.confirmed[i] = ConfirmContents(MeasuredFile{m.path, &m.measured, placeOf(m, folders)},
                                               res.reads[i].bytes, Access::Concurrent);
            res.confirmedMade[i] = 1;
            if (res.confirmed[i].fate != FileFate::Fine)
                out[i] = 1;
        }
        return res.confirmed[i].fate == FileFate::Fine;
    };
    thread_local std::vector<size_t> tied;
    std::vector<MeasuredFile> others;
    for (size_t l = 0; l + 1 < n; ++l) {
        if (out[l] || matched[l])
            continue;
        const Member &a = job.members[l];
        const Read &x = res.reads[l];
        tied.clear();
        for (size_t j = l + 1; j < n && !out[l]; ++j) {
            const Member &b = job.members[j];
            const Read &y = res.reads[j];
            if (out[j] || matched[j] || (a.measured.id.inode != 0 && a.measured.id == b.measured.id)
                || (!job.apart.empty() && job.apart[l * n + j]))
                continue;
            const bool same = x.known || y.known ? x.head.key() == y.head.key() && x.tail.key() == y.tail.key()
                                                 : x.bytes == y.bytes && x.tail.key() == y.tail.key();
            if (!same)
                continue; // told apart by the bytes read
            if (!x.known && !y.known && a.headLength == a.measured.size && b.headLength == b.measured.size) {
                if (confirm(l) && confirm(j))
                    matched[l] = matched[j] = 1;
            } else {
                tied.push_back(j);
            }
        }
        if (out[l] || tied.empty())
            continue;
        // Compared all at once: the first member is read once for all of them.
        others.clear();
        for (size_t j : tied) {
            const Member &b = job.members[j];
            others.push_back(MeasuredFile{b.path, &b.measured, placeOf(b, folders)});
        }
        std::vector<Comparison> made = CompareMany(MeasuredFile{a.path, &a.measured, placeOf(a, folders)}, others, {},
                                                   Access::Concurrent, nullptr, CompareHashing::Parting);
        for (size_t t = 0; t < tied.size(); ++t) {
            const size_t j = tied[t];
            Pair p{int(l), int(j), made[t]};
            if (p.comparison.first.fate != FileFate::Fine)
                out[l] = 1;
            if (p.comparison.second.fate != FileFate::Fine)
                out[j] = 1;
            if (p.comparison.equal)
                matched[l] = matched[j] = 1;
            res.pairs.push_back(std::move(p));
        }
    }
}

StretchHashing HashStretchConcurrently(const MeasuredFile &file, qint64 offset, qint64 length,
                                       const std::atomic<bool> &stop)
{
    using State = StretchHashing::State;
    StretchHashing out;
    FileFacts now;
    bool timeKnown = true, readFault = false;
    const FileHandle h = OpenForReadConcurrently(file.path, now, timeKnown, readFault, file.place);
    if (h == InvalidHandle) {
        out.state = State::Failed;
        out.failed = FailureOutcome(errno);
        return out;
    }
    const FileFacts &m = *file.measured;
    if (!timeKnown || now.size != m.size || now.time != m.time || (m.id.inode != 0 && !(now.id == m.id))) {
        CloseConcurrently(h);
        out.state = State::Failed;
        out.failed = {FileFate::Changed, 0};
        return out;
    }
    // One buffer per reader, kept for its later stretches.
    thread_local std::vector<char> buffer;
    if (buffer.size() < size_t(StretchBlock))
        buffer.resize(size_t(StretchBlock));
    ContentHasher hasher;
    hasher.reset();
    out.state = State::Done;
    for (qint64 done = 0; done < length;) {
        if (stop.load(std::memory_order_relaxed)) {
            out.state = State::Stopped;
            break;
        }
        const qint64 n = std::min(StretchBlock, length - done);
        const qint64 got = ReadConcurrently(h, buffer.data(), n, offset + done, readFault);
        if (got != n) {
            out.state = State::Failed;
            out.failed = got < 0 ? FileOutcome{FileFate::Unreadable, errno} : FileOutcome{FileFate::Changed, 0};
            break;
        }
        hasher.update(buffer.data(), n);
        done += n;
    }
    out.hash = hasher.digest();
    CloseConcurrently(h);
    return out;
}

int ReadAheadThreads()
{
    const int chosen = chosenThreads.load();
    if (chosen >= 0)
        return chosen;
    if (const char *env = std::getenv("TWINFOLD_READERS"); env && *env)
        return std::clamp(std::atoi(env), 0, 64);
    return CrewThreads(CrewUse::Read);
}

void SetReadAheadThreads(int threads, bool)
{
    chosenThreads.store(threads < 0 ? -1 : threads);
}

} // namespace tf
