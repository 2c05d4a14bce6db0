// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/CacheCloser.h"

#include <QMetaObject>

namespace tf {

// Deletes a cache on a background thread and sorts its faults by the thread that reports them.
// Those from the closing thread are stored under the mutex for deliver(), which a queued call or
// await() runs; others go straight to the caller's hook. At most one close runs at a time, since
// closeAside() awaits the previous one.
CacheCloser::~CacheCloser()
{
    // Nothing is handed on any more: whoever took the faults may be going too.
    m_onError = nullptr;
    await();
}

FingerprintCache::ErrorHook CacheCloser::hook(FingerprintCache::ErrorHook onError)
{
    m_onError = onError;
    return [this, onError](const QString &text) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (std::this_thread::get_id() == m_closingId) {
                m_faults.append(text);
                QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
                return;
            }
        }
        if (onError)
            onError(text);
    };
}

void CacheCloser::closeAside(std::unique_ptr<FingerprintCache> cache)
{
    await();
    if (!cache)
        return;
    // Held until the id is stored, so a fault reported at once waits in the hook and is still
    // recognised as the closing thread's.
    std::lock_guard<std::mutex> lock(m_mutex);
    FingerprintCache *raw = cache.release();
    m_closing = std::thread([raw] { delete raw; });
    m_closingId = m_closing.get_id();
}

void CacheCloser::await()
{
    if (m_closing.joinable())
        m_closing.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closingId = std::thread::id();
    }
    deliver();
}

void CacheCloser::deliver()
{
    QStringList faults;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping empties the shared list, so a queued call that runs after await() finds nothing
        // to repeat; the hook is called with the mutex released.
        faults.swap(m_faults);
    }
    if (m_onError)
        for (const QString &text : std::as_const(faults))
            m_onError(text);
}

} // namespace tf
