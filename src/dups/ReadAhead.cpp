// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tf {

namespace {

std::atomic<int> chosenThreads{-1};
std::atomic<bool> evenWhenInMemory{false};

// Stretches are put in inode order within blocks of this many, so the order stays the pass's
// order at a coarser grain.
constexpr size_t InodeBlock = 64;

// How many stretches, spread over the plan, are looked at to tell whether the files are in
// memory already.
constexpr size_t Probes = 32;

// Whether the pages of a stretch are all in memory.
bool inMemory(const ReadAhead::Stretch &s)
{
    const int fd = ::open(s.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing to read ahead there
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 start = s.offset / page * page;
    const qint64 length = s.offset + s.length - start;
    bool resident = true;
    if (length > 0) {
        void *map = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, off_t(start));
        if (map == MAP_FAILED) {
            resident = false;
        } else {
            std::vector<unsigned char> pages(size_t((length + page - 1) / page));
            resident = ::mincore(map, size_t(length), pages.data()) == 0
                       && std::all_of(pages.begin(), pages.end(), [](unsigned char c) { return (c & 1) != 0; });
            ::munmap(map, size_t(length));
        }
    }
    ::close(fd);
    return resident;
}

// Whether nearly all the files the plan names are in memory already, so reading ahead would
// only cost the system calls.
bool mostlyInMemory(const std::vector<ReadAhead::Stretch> &plan)
{
    const size_t probes = std::min(plan.size(), Probes);
    size_t resident = 0;
    for (size_t i = 0; i < probes; ++i)
        resident += inMemory(plan[i * plan.size() / probes]) ? 1 : 0;
    return resident * 10 >= probes * 9;
}

} // namespace

ReadAhead::ReadAhead(std::vector<Stretch> plan, int threads) : m_plan(std::move(plan))
{
    if (threads <= 0 || m_plan.empty() || (!ReadAheadEvenInMemory() && mostlyInMemory(m_plan)))
        return;
    for (size_t b = 0; b < m_plan.size(); b += InodeBlock) {
        const auto first = m_plan.begin() + qsizetype(b);
        const auto last = m_plan.begin() + qsizetype(std::min(m_plan.size(), b + InodeBlock));
        std::stable_sort(first, last, [](const Stretch &x, const Stretch &y) { return x.inode < y.inode; });
    }
    m_reached.store(m_plan.front().entry, std::memory_order_relaxed);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { read(); });
}

ReadAhead::~ReadAhead()
{
    m_stop.store(true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
    for (std::thread &t : m_threads)
        t.join();
}

void ReadAhead::read()
{
    for (;;) {
        const size_t i = m_next.fetch_add(1);
        if (i >= m_plan.size() || m_stop.load())
            return;
        const Stretch &s = m_plan[i];
        // Never more than a window ahead of the pass: a pass that waits (paused) or has ended
        // holds the readers here.
        while (s.entry > m_reached.load(std::memory_order_relaxed) + Window) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            if (m_stop.load())
                return;
        }
        int fd;
        do {
            fd = ::open(s.path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            continue; // only a hint: the pass finds out for itself
        ::posix_fadvise(fd, off_t(s.offset), off_t(s.length), POSIX_FADV_WILLNEED);
        ::close(fd);
    }
}

int ReadAheadThreads()
{
    const int chosen = chosenThreads.load();
    if (chosen >= 0)
        return chosen;
    if (const char *env = std::getenv("TWINFOLD_READERS"); env && *env)
        return std::clamp(std::atoi(env), 0, 64);
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, 8);
}

void SetReadAheadThreads(int threads, bool evenInMemory)
{
    chosenThreads.store(threads < 0 ? -1 : threads);
    evenWhenInMemory.store(threads >= 0 && evenInMemory);
}

bool ReadAheadEvenInMemory()
{
    return evenWhenInMemory.load();
}

} // namespace tf
