// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tf {

// The drives of this platform: the mounted local file systems, by their mount points, in
// ascending order. Pseudo file systems (proc, sysfs, cgroup, devpts, tmpfs, squashfs and the
// like) are left out.
namespace Drives {

QStringList list();

// The readiness probe: the mount point can be opened and listed.
bool probe(const QString &mountPoint);

// The mount point of the file system that holds the path (the longest mount point that is a
// prefix of it), or empty when none does.
QString mountPointOf(const QString &path);

// Test seam: while set, list() gives these folders instead of the machine's file systems, and
// mountPointOf() picks among them.
void setOverride(const QStringList &mountPoints);
void clearOverride();

} // namespace Drives

} // namespace tf
