// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupResults.h"

namespace tf {

DupResults::DupResults()
{
    for (size_t i = 0; i < MaxParts; ++i) {
        m_owned[i] = std::make_unique<TreeModel>();
        m_parts[i] = m_owned[i].get();
    }
}

// m_owned stays empty here, so the given trees must outlive this object, and none may be null
// because clear() dereferences all four.
DupResults::DupResults(const std::array<TreeModel *, MaxParts> &parts) : m_parts(parts) {}

DupResults::~DupResults() = default;

void DupResults::clear()
{
    for (TreeModel *p : m_parts)
        p->clear();
    // partLimit is left out on purpose of the reset: a limit set by the caller survives clear().
    DupPartCount = 0;
    DupPartShown = 0;
    DupPartFilling = 0;
    DupTotal = 0;
    full = false;
}

} // namespace tf
