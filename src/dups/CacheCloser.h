// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cache/FingerprintCache.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <mutex>
#include <thread>

namespace tf {

// Closes the duplicate pass's fingerprint cache on a thread of its own, so that writing its last
// rows (up to a transaction's worth, some hundreds of milliseconds at a million files) does not
// hold up the analyses that follow the pass. await() waits for the close; the next pass's cache
// is opened only after it, and the closer's end waits for it too.
//
// A fault the cache reports while it closes reaches the hook given to hook() on the thread the
// closer lives in: at its next round of events, or at await() at the latest.
class CacheCloser : public QObject
{
public:
    CacheCloser() = default;
    ~CacheCloser() override;
    CacheCloser(const CacheCloser &) = delete;
    CacheCloser &operator=(const CacheCloser &) = delete;

    // The error hook to open a cache with that this closer may close.
    FingerprintCache::ErrorHook hook(FingerprintCache::ErrorHook onError);
    // Closes `cache` (commits what is pending, closes the database) on a thread of its own,
    // after any close still under way.
    void closeAside(std::unique_ptr<FingerprintCache> cache);
    // Waits for the close under way, then hands on the faults it reported.
    void await();

private:
    void deliver();

    std::thread m_closing;
    std::thread::id m_closingId;
    std::mutex m_mutex;
    QStringList m_faults; // reported while closing, not handed on yet
    FingerprintCache::ErrorHook m_onError;
};

} // namespace tf
