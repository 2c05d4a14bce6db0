// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

struct XXH3_state_s; // xxHash's state

namespace tf {

// A hash of file contents: XXH3, 128 bits (xxHash). Two hashes are equal when all their bits
// are; where only the lowest 32 bits can be known (all the fingerprint cache keeps of a short
// file), hashes are told apart by key() alone.
struct ContentHash
{
    quint64 low = 0, high = 0;
    bool operator==(const ContentHash &) const = default;
    // The lowest 32 bits.
    quint32 key() const { return quint32(low); }
};

// The hash of n bytes.
ContentHash HashBytes(const void *data, qint64 n);

// The hash of bytes given a stretch at a time: reset, update with each stretch in order, then
// digest (which leaves the state as it was, so more may follow). A copy goes on from where
// its original was.
class ContentHasher
{
public:
    ContentHasher();
    ContentHasher(const ContentHasher &other);
    ContentHasher &operator=(const ContentHasher &) = delete;
    ~ContentHasher();

    void reset();
    void update(const void *data, qint64 n);
    ContentHash digest() const;

private:
    ::XXH3_state_s *m_state;
};

} // namespace tf
