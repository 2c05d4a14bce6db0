// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tf {

// Reads ahead of the duplicate pass. A few reader threads ask the system to bring into memory
// the stretches of files the pass will read next (posix_fadvise WILLNEED on a plain open of
// the path), in the order the pass will need them, and within each small window of that order
// by inode, which on a cold cache is close to the order of the files on disk. The readers read
// nothing into the program, touch no table entry and no run state, and never go further than
// a window ahead of the position the pass last reported: a paused or stopped pass holds them.
// The pass still makes every read itself, so what it finds does not depend on the readers;
// only how soon the bytes are there does. When a sample of the plan is in memory already (a
// warm cache), no reader starts: there would be nothing to gain but system calls.
class ReadAhead
{
public:
    struct Stretch
    {
        QByteArray path;
        quint64 inode = 0;
        qint64 offset = 0;
        qint64 length = 0;
        qsizetype entry = 0; // the table index of the file: the pass's position that needs it
    };

    // Starts `threads` readers over `plan` (stretches in the pass's order); none for 0, none
    // when the plan's files are nearly all in memory.
    ReadAhead(std::vector<Stretch> plan, int threads);
    ~ReadAhead(); // stops and joins the readers
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The pass has reached table index `entry`.
    void reached(qsizetype entry)
    {
        if (!m_threads.empty())
            m_reached.store(entry, std::memory_order_relaxed);
    }

    // How many stretches are planned at most ahead of the pass's position.
    static constexpr qsizetype Window = 512;

private:
    void read();

    std::vector<Stretch> m_plan;
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_next{0};
    std::atomic<qsizetype> m_reached{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// How many reader threads the duplicate pass starts: from the environment variable
// TWINFOLD_READERS when it is set (0 turns reading ahead off), else from the machine (one per
// core, at least 2 and at most 8), unless a test has set it with SetReadAheadThreads.
// With `evenInMemory` (for tests) the readers start even when the files are in memory.
int ReadAheadThreads();
void SetReadAheadThreads(int threads, bool evenInMemory = false); // negative: the default
bool ReadAheadEvenInMemory();

} // namespace tf
