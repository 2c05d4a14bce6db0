// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ThreadCrew.h"

namespace tf {

namespace {

// One row a use: its share of the cores (cores / divisor + extra), its bounds, and whether it
// takes at most the cores.
struct CrewRule
{
    int divisor, extra, least, most;
    bool atMostCores;
};

// Sort leaves the switch by its break and takes the last return, so a value outside the enum gets
// the sorts' rule too.
CrewRule RuleOf(CrewUse use)
{
    switch (use) {
    case CrewUse::Walk:
        return {2, 1, 2, 6, true};
    case CrewUse::Read:
        return {1, -1, 2, 8, false};
    case CrewUse::Sort:
        break;
    }
    return {1, 0, 1, 8, true};
}

} // namespace

int CrewThreadsFor(CrewUse use, int cores)
{
    const CrewRule rule = RuleOf(use);
    // On 4 cores Walk gives 4 / 2 + 1 = 3 and Read 4 - 1 = 3. On 1 core both are raised to 2, then
    // Walk is cut back to 1 while Read keeps 2. A count of 0, which the standard library gives
    // when it cannot tell, is taken as 1 in the cut.
    const int threads = std::clamp(cores / rule.divisor + rule.extra, rule.least, rule.most);
    return rule.atMostCores ? std::min(threads, std::max(cores, 1)) : threads;
}

int MachineCores()
{
    static const int cores = int(std::thread::hardware_concurrency());
    return cores;
}

int CrewThreads(CrewUse use)
{
    return CrewThreadsFor(use, MachineCores());
}

void CrewRelax(int spins)
{
    if (spins < 1000) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

struct BatchCrew::Shared
{
    void run()
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The generation test keeps a thread that has run out of tasks from joining the same
            // batch again. A thread still at work when a new batch is posted finds it here without
            // being woken.
            wake.wait(lock, [&] { return quit || (batch && generation != seen); });
            if (quit)
                return;
            seen = generation;
            // The thread's own reference keeps the batch alive while post() or settle() lets go of
            // theirs. Counting busy under the same lock means an owner that sees 0 has no thread
            // between picking up a batch and starting on it.
            const std::shared_ptr<CrewBatch> b = batch;
            ++busy;
            lock.unlock();
            while (b->runNext()) {
            }
            lock.lock();
            if (--busy == 0 && waiting > 0)
                idle.notify_all();
        }
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            if (batch)
                batch->abandoned = true;
            batch.reset();
        }
        wake.notify_all();
        threads.join();
        // Lowered only after the join, so that post() can start new threads on this same Shared.
        quit = false;
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    ThreadCrew threads;
    std::shared_ptr<CrewBatch> batch; // the batch posted last
    quint64 generation = 0;           // counts the batches, so a thread joins each once
    int busy = 0;                     // threads working on a batch
    int waiting = 0;                  // owners waiting until none is
    bool quit = false;
};

BatchCrew::BatchCrew() = default;

BatchCrew::~BatchCrew()
{
    if (m)
        m->stop();
}

void BatchCrew::post(std::shared_ptr<CrewBatch> batch, qsizetype tasks, int threads, qsizetype tasksPerWake)
{
    if (!m)
        m = std::make_unique<Shared>();
    if (m->threads.size() != size_t(std::max(threads - 1, 0))) {
        m->stop();
        for (int i = 1; i < threads; ++i)
            m->threads.add([s = m.get()] { s->run(); });
    }
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->batch)
            m->batch->abandoned = true;
        m->batch = std::move(batch);
        ++m->generation;
    }
    // The division rounds down: 10 tasks at 4 a wake rouse 2 threads, and 3 tasks rouse none.
    // tasksPerWake must not be 0.
    const qsizetype wanted = std::min<qsizetype>(qsizetype(m->threads.size()), tasks / tasksPerWake);
    if (wanted >= qsizetype(m->threads.size()))
        m->wake.notify_all();
    else
        for (qsizetype i = 0; i < wanted; ++i)
            m->wake.notify_one();
}

void BatchCrew::settle()
{
    if (!m)
        return;
    std::unique_lock<std::mutex> lock(m->mutex);
    if (m->batch)
        m->batch->abandoned = true;
    // With the batch gone, a thread that wakes late goes back to sleep; one already inside a task
    // finishes it first, and the wait lasts until then.
    m->batch.reset();
    ++m->waiting;
    m->idle.wait(lock, [&] { return m->busy == 0; });
    --m->waiting;
}

void BatchCrew::finishPosted()
{
    if (!m)
        return;
    std::shared_ptr<CrewBatch> b;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        b = m->batch;
    }
    if (b)
        while (b->runNext()) {
        }
    // When runNext() gives false every task is claimed, but other threads may still be computing
    // theirs, hence the wait.
    std::unique_lock<std::mutex> lock(m->mutex);
    ++m->waiting;
    m->idle.wait(lock, [&] { return m->busy == 0; });
    --m->waiting;
}

} // namespace tf
