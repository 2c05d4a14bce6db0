// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace tf {

// Which files of a duplicate group stay when the others are marked or removed: the one rule
// Smart Delete and twinfold-scan's actions share.
enum class KeepPolicy {
    Newest,      // the file with the latest modification time
    Oldest,      // the file with the earliest modification time
    FirstTarget, // the file of the target listed first
};

// What the rule knows of one member of a group.
struct KeepCandidate
{
    bool reference = false; // under a reference target
    qint32 target = 0;      // its target's place in the target list
    bool timeKnown = true;  // its time could be read
    qint64 time = 0;        // its modification time (when known)
    QByteArray path;        // its exact path bytes
};

// The members to keep, one flag per member. Reference files are always kept, and a group that
// holds one needs no other copy: every other member may go. Otherwise exactly one member is
// kept: the newest or oldest of those whose time is known (for the time policies; a group in
// which no time is known keeps every member), or one of the first-listed target; ties are
// broken by the order of the targets, then by path, so the choice is the same on every run.
std::vector<bool> ChooseKept(const std::vector<KeepCandidate> &members, KeepPolicy policy);

// One file with several names (hard links in the targets), as the rule sees it: one candidate
// per name, each with the name's reference flag, target and path, the file's time on the first.
// The file is a reference when any of its names is; its target is the earliest of its names'
// targets, and its path (for ties) the smallest path among the names of that target. The rule
// decides between files, so a file kept is kept under every name.
KeepCandidate CandidateOfNames(const std::vector<KeepCandidate> &names);

} // namespace tf
