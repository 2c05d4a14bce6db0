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

} // namespace tf
