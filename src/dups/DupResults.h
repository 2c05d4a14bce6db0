// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/TreeModel.h"

#include <QtGlobal>
#include <array>
#include <limits>
#include <memory>

namespace tf {

// The findings of a duplicate pass: up to four tree parts of groups and their files, which part
// is filling and which is on show, and the number of files in all complete groups. The
// duplicate window binds its four trees' node collections; a headless front (the command-line
// tool, the tests, the benchmark) lets the results own four collections of their own.
class DupResults
{
public:
    static constexpr int MaxParts = 4;
    // A part that holds more nodes than this when a new group is about to begin receives no
    // further group.
    static constexpr int DefaultPartLimit = 30000;
    // A limit no part reaches: every group goes into the first part (the command-line tool).
    static constexpr int NoPartLimit = std::numeric_limits<int>::max();

    // Four collections of its own.
    DupResults();
    // The given collections (not owned), such as the trees of a window.
    explicit DupResults(const std::array<TreeModel *, MaxParts> &parts);
    ~DupResults();

    TreeModel &part(int index) const { return *m_parts[size_t(index)]; }

    // Empties every part and sets the counters back.
    void clear();

    int DupPartCount = 0;   // parts in use beyond the first, 0 to 3
    int DupPartShown = 0;   // the part on show
    int DupPartFilling = 0; // the part that receives new groups
    qint64 DupTotal = 0;    // files in all complete groups, as the pass counted them
    int partLimit = DefaultPartLimit;
    // Set when the pass ended because every part was full: groups beyond them are not listed.
    bool full = false;

private:
    std::array<std::unique_ptr<TreeModel>, MaxParts> m_owned;
    std::array<TreeModel *, MaxParts> m_parts{};
};

} // namespace tf
