// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ContentHash.h"

#include <xxhash.h>

namespace tf {

// The one-shot form gives the same hash as reset(), update() over the same bytes however they are
// split, and digest().
ContentHash HashBytes(const void *data, qint64 n)
{
    const XXH128_hash_t h = XXH3_128bits(data, size_t(n));
    return {h.low64, h.high64};
}

// Only allocates: the state is not ready for update() until reset() has run.
ContentHasher::ContentHasher() : m_state(XXH3_createState())
{
}

ContentHasher::ContentHasher(const ContentHasher &other) : m_state(XXH3_createState())
{
    // Copies the contents, not the pointer, since each destructor frees its own state.
    XXH3_copyState(m_state, other.m_state);
}

ContentHasher::~ContentHasher()
{
    XXH3_freeState(m_state);
}

void ContentHasher::reset()
{
    XXH3_128bits_reset(m_state);
}

void ContentHasher::update(const void *data, qint64 n)
{
    XXH3_128bits_update(m_state, data, size_t(n));
}

ContentHash ContentHasher::digest() const
{
    const XXH128_hash_t h = XXH3_128bits_digest(m_state);
    return {h.low64, h.high64};
}

} // namespace tf
