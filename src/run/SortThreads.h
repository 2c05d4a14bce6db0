// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The threads of the program's sorts: work split into stretches, and quicksorts whose parts are
// sorted at once. A quicksort's two parts are disjoint, so sorting them at once leaves them in the
// order sorting them one after the other gives: the result is that of one thread.
namespace tf {

// The threads a sort may use: as many as the machine has, at most 8.
inline int SortThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

// Runs work(t, from, to) for the stretches [from, to) of 0..n-1, one per thread t, the first on
// the calling thread.
template <typename Work>
void OnThreads(int threads, qsizetype n, const Work &work)
{
    std::vector<std::thread> crew;
    crew.reserve(size_t(std::max(threads - 1, 0)));
    for (int t = 1; t < threads; ++t)
        crew.emplace_back([&work, t, threads, n] { work(t, n * t / threads, n * (t + 1) / threads); });
    work(0, qsizetype(0), n / threads);
    for (std::thread &c : crew)
        c.join();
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
    std::vector<std::thread> crew;
    for (int k = 1; k < threads; ++k)
        crew.emplace_back(work);
    work();
    for (std::thread &c : crew)
        c.join();
}

} // namespace tf
