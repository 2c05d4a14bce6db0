// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/KeepRules.h"

namespace tf {

namespace {

// Whether candidate a is kept rather than b under the policy (both not references).
bool before(const KeepCandidate &a, const KeepCandidate &b, KeepPolicy policy)
{
    // A time policy is decided here only when the times differ. Equal times, and FirstTarget in
    // every case, fall through to the target order and then to the path bytes.
    if (policy != KeepPolicy::FirstTarget && a.time != b.time)
        return policy == KeepPolicy::Newest ? a.time > b.time : a.time < b.time;
    if (a.target != b.target)
        return a.target < b.target;
    return a.path < b.path;
}

} // namespace

std::vector<bool> ChooseKept(const std::vector<KeepCandidate> &members, KeepPolicy policy)
{
    std::vector<bool> kept(members.size(), false);
    bool anyReference = false;
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].reference) {
            kept[i] = true;
            anyReference = true;
        }
    }
    if (anyReference || members.empty())
        return kept;
    const bool byTime = policy != KeepPolicy::FirstTarget;
    qsizetype best = -1;
    for (size_t i = 0; i < members.size(); ++i) {
        // An unknown time must not compete: a field left at its default 0 would beat every later
        // time under Oldest.
        if (byTime && !members[i].timeKnown)
            continue;
        // The comparison is strict, so of two members equal in every respect the earlier one
        // stays.
        if (best < 0 || before(members[i], members[size_t(best)], policy))
            best = qsizetype(i);
    }
    if (best < 0) // no time known: nothing can be chosen, so nothing goes
        return std::vector<bool>(members.size(), true);
    kept[size_t(best)] = true;
    return kept;
}

KeepCandidate CandidateOfNames(const std::vector<KeepCandidate> &names)
{
    if (names.empty())
        return KeepCandidate{};
    KeepCandidate file = names.front();
    for (size_t i = 1; i < names.size(); ++i) {
        const KeepCandidate &n = names[i];
        file.reference = file.reference || n.reference;
        // The target decides before the path: names (2, "/a"), (1, "/z") and (1, "/m") give target
        // 1 and path "/m", although "/a" sorts first. The time stays that of the first name.
        if (n.target < file.target || (n.target == file.target && n.path < file.path)) {
            file.target = n.target;
            file.path = n.path;
        }
    }
    return file;
}

} // namespace tf
