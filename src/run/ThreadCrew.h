// SPDX-License-Identifier: GPL-3.0-or-later
// The program's threads beside the one that runs a search, in one place:
//   counts    how many threads each use takes on this machine (CrewThreads): the walk's
//             measuring, the duplicate pass's readers and the sorts;
//   crew      threads started together and joined together (ThreadCrew);
//   batches   tasks computed ahead on a lasting crew while their owner takes the results in its
//             own order (CrewBatch, AheadBatch, BatchCrew: the walks and the zero-length list);
//   sorts     work split into stretches, one a thread (OnThreads), and quicksorts whose parts
//             are sorted at once (SortOnThreads). A quicksort's two parts are disjoint, so
//             sorting them at once leaves them in the order sorting them one after the other
//             gives: the result is that of one thread.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tf {

// ---- counts ----

// What a crew of threads is for.
enum class CrewUse {
    Walk, // measuring a folder's files (the walking thread counted in)
    Read, // the duplicate pass's readers (beside the pass's own thread)
    Sort, // the sorts (the calling thread counted in)
};

// The threads a use takes on a machine of `cores` cores. One rule: a share of the cores
// within the use's bounds, and never more than the cores where the threads only compute:
//   Walk  cores / 2 + 1, 2 to 6, at most the cores: status calls scale with the cores until the
//         file system's own locks and the hand-over between threads take over, so a few threads
//         get most of what there is; with two cores a second thread still keeps a second
//         lookup in flight when the tree is not in memory;
//   Read  cores - 1, 2 to 8: one per core but the pass's, and reads wait rather than work;
//   Sort  cores, 1 to 8.
int CrewThreadsFor(CrewUse use, int cores);
// The machine's cores, read once (asking reads a file of the system every time).
int MachineCores();
// CrewThreadsFor(use, MachineCores()).
int CrewThreads(CrewUse use);

// The threads a sort may use.
inline int SortThreads()
{
    return CrewThreads(CrewUse::Sort);
}

// ---- crew ----

// Threads started one by one and joined together (at the latest when the crew goes).
class ThreadCrew
{
public:
    ThreadCrew() = default;
    ThreadCrew(const ThreadCrew &) = delete;
    ThreadCrew &operator=(const ThreadCrew &) = delete;
    ~ThreadCrew() { join(); }

    void reserve(size_t n) { m_threads.reserve(n); }
    // Starts a thread that runs `work`.
    template <typename Work>
    void add(Work &&work)
    {
        m_threads.emplace_back(std::forward<Work>(work));
    }
    size_t size() const { return m_threads.size(); }
    // Waits until every thread has ended; the crew is then empty.
    void join()
    {
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
};

// ---- batches ----

// Work handed to a BatchCrew: tasks 0 .. count-1, each giving one result.
class CrewBatch
{
public:
    virtual ~CrewBatch() = default;
    // Claims and runs the next task no one has claimed; false when none is left, or when the
    // batch was abandoned (its owner has moved on).
    virtual bool runNext() = 0;
    std::atomic<bool> abandoned{false};
};

// A spin of the processor while another thread finishes a short step.
void CrewRelax(int spins);

// Tasks computed ahead on the crew's threads while their owner takes the results one by one,
// in its own order. The owner never waits for a task that no thread has begun, nor long for
// one that a thread has begun (a thread the system may have put aside): it computes that result
// itself and the other thread's is thrown away. So the results are the owner's to use in its
// order, and a crew busy or short of processors costs it little more than doing it all alone.
// `compute` runs on any thread; it must touch only what it holds (copies, descriptors whose
// results are thrown away once closed) and nothing the owner changes.
template <typename T>
class AheadBatch final : public CrewBatch
{
public:
    AheadBatch(qsizetype count, std::function<T(qsizetype)> compute)
        : m_count(count), m_compute(std::move(compute)), m_slots(new Slot[size_t(count)])
    {
    }
    qsizetype count() const { return m_count; }

    bool runNext() override
    {
        if (abandoned.load(std::memory_order_relaxed))
            return false;
        const qsizetype i = m_next.fetch_add(1, std::memory_order_relaxed);
        if (i >= m_count)
            return false;
        Slot &s = m_slots[size_t(i)];
        int state = Free;
        if (!s.state.compare_exchange_strong(state, Claimed, std::memory_order_acq_rel))
            return true; // the owner took it
        T result = m_compute(i);
        state = Claimed;
        if (s.state.compare_exchange_strong(state, Writing, std::memory_order_acq_rel)) {
            s.value = std::move(result);
            s.state.store(Written, std::memory_order_release);
        }
        return true;
    }

    // The result of task i, on the owner's thread; each is taken once.
    T take(qsizetype i)
    {
        Slot &s = m_slots[size_t(i)];
        for (int spins = 0;; ++spins) {
            int state = s.state.load(std::memory_order_acquire);
            if (state == Written)
                return std::move(s.value);
            if (state == Free || (state == Claimed && spins >= TakeOverSpins)) {
                if (s.state.compare_exchange_strong(state, Taken, std::memory_order_acq_rel))
                    return m_compute(i);
                continue;
            }
            CrewRelax(spins); // begun elsewhere a moment ago, or being written
        }
    }

private:
    // About a microsecond: less than a status call takes, so waiting longer for a thread that
    // has begun one (and may have been put aside) gains nothing over making it anew.
    static constexpr int TakeOverSpins = 16;
    enum : int { Free, Claimed, Writing, Written, Taken };
    struct Slot
    {
        std::atomic<int> state{Free};
        T value{};
    };
    const qsizetype m_count;
    const std::function<T(qsizetype)> m_compute;
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<qsizetype> m_next{0};
};

// Lasting threads beside their owner's that run the batch posted last. One owner at a time.
class BatchCrew
{
public:
    BatchCrew();
    BatchCrew(const BatchCrew &) = delete;
    BatchCrew &operator=(const BatchCrew &) = delete;
    ~BatchCrew();

    // Hands `batch` of `tasks` tasks to threads - 1 threads beside the owner's (started or
    // stopped to that number; as many woken as it is worth: one for each `tasksPerWake`
    // tasks); the batch posted before is abandoned.
    void post(std::shared_ptr<CrewBatch> batch, qsizetype tasks, int threads, qsizetype tasksPerWake);
    // Abandons the batch posted last and waits until no thread works on it.
    void settle();
    // Runs what no thread has begun of the batch posted last on the calling thread too, and
    // waits until no thread works on it: every result of it is then in hand.
    void finishPosted();

    struct Shared;

private:
    std::unique_ptr<Shared> m;
};

// ---- sorts ----

// Runs work(t, from, to) for the stretches [from, to) of 0..n-1, one per thread t, the first on
// the calling thread.
template <typename Work>
void OnThreads(int threads, qsizetype n, const Work &work)
{
    ThreadCrew crew;
    crew.reserve(size_t(std::max(threads - 1, 0)));
    for (int t = 1; t < threads; ++t)
        crew.add([&work, t, threads, n] { work(t, n * t / threads, n * (t + 1) / threads); });
    work(0, qsizetype(0), n / threads);
    crew.join();
}

// A quicksort of places lo..hi on one thread, by `partition(lo, hi)`, which partitions the range
// and gives the pivot's final place: the smaller part by nesting, the larger in the loop, which
// bounds the nesting and gives the order of sorting both parts by nesting.
template <typename Partition>
void SortAlone(qsizetype lo, qsizetype hi, const Partition &partition)
{
    while (lo < hi) {
        const qsizetype j = partition(lo, hi);
        if (j - lo < hi - j) {
            SortAlone(lo, j - 1, partition);
            lo = j + 1;
        } else {
            SortAlone(j + 1, hi, partition);
            hi = j - 1;
        }
    }
}

// The same quicksort on `threads` threads. The first partition is `first(lo, hi)` (which may
// itself use the threads); then each thread takes a part, partitions it, leaves its smaller part
// (when it has `least` places or more) for an idle thread and goes on with the larger one.
template <typename Partition, typename First>
void SortOnThreads(qsizetype lo, qsizetype hi, int threads, qsizetype least, const Partition &partition, const First &first)
{
    if (lo >= hi)
        return;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<qsizetype, qsizetype>> waiting;
    int busy = 0;
    const auto sortPart = [&](qsizetype from, qsizetype to) {
        while (from < to) {
            const qsizetype j = partition(from, to);
            qsizetype smallFrom, smallTo;
            if (j - from < to - j) {
                smallFrom = from;
                smallTo = j - 1;
                from = j + 1;
            } else {
                smallFrom = j + 1;
                smallTo = to;
                to = j - 1;
            }
            if (smallTo - smallFrom + 1 >= least) {
                const std::lock_guard<std::mutex> hold(lock);
                waiting.emplace_back(smallFrom, smallTo);
                changed.notify_one();
            } else {
                SortAlone(smallFrom, smallTo, partition);
            }
        }
    };
    const auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return !waiting.empty() || busy == 0; });
            if (waiting.empty())
                return; // nothing waits and no thread is at work: every part is sorted
            const auto [from, to] = waiting.back();
            waiting.pop_back();
            ++busy;
            hold.unlock();
            sortPart(from, to);
            hold.lock();
            if (--busy == 0 && waiting.empty())
                changed.notify_all();
        }
    };
    const qsizetype j = first(lo, hi);
    for (const auto &[from, to] : {std::pair{lo, j - 1}, std::pair{j + 1, hi}})
        if (from < to)
            waiting.emplace_back(from, to);
    ThreadCrew crew;
    for (int k = 1; k < threads; ++k)
        crew.add(work);
    work();
    crew.join();
}

} // namespace tf
