// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/FolderLister.h"

#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <optional>

namespace tf::Drives {

namespace {

// Answers questions about drives from Qt's mounted volumes, or from one process-wide list while
// that is set. Both list and mountPointOf look at this shared optional first, whereas probe reads
// the folder it is given whatever the list holds.
std::optional<QStringList> &overrideList()
{
    static std::optional<QStringList> o;
    return o;
}

bool isPseudo(const QByteArray &type)
{
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "tmpfs", "squashfs",
        "securityfs", "debugfs", "tracefs", "pstore", "bpf", "configfs", "fusectl", "mqueue",
        "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "ramfs", "rpc_pipefs", "nsfs",
        "overlay", "fuse.portal", "fuse.gvfsd-fuse", "selinuxfs", "none",
    };
    return pseudo.contains(type);
}

// Matches whole components: "/mnt/data" holds "/mnt/data/a" but not "/mnt/database". The root is
// handled apart, because adding a slash to it would give "//".
bool isUnder(const QString &path, const QString &mount)
{
    if (mount == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    QString m = mount;
    while (m.size() > 1 && m.endsWith(QLatin1Char('/')))
        m.chop(1);
    return path == m || path.startsWith(m + QLatin1Char('/'));
}

} // namespace

QStringList list()
{
    if (overrideList())
        return *overrideList();
    QStringList out;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QByteArray type = v.fileSystemType();
        // "overlay" is a pseudo type only when it is not the root (containers mount / as one)
        if (isPseudo(type) && !(type == "overlay" && v.rootPath() == QLatin1String("/")))
            continue;
        // Several mounts can share one root path, which is then listed once.
        if (!out.contains(v.rootPath()))
            out.append(v.rootPath());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool probe(const QString &mountPoint)
{
    return ReadFolder(mountPoint, nullptr, nullptr);
}

QString mountPointOf(const QString &path)
{
    QStringList mounts;
    if (overrideList()) {
        mounts = *overrideList();
    } else {
        // Pseudo file systems stay in here, unlike in list, so a path below a mounted /proc gives
        // /proc and not the root.
        for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
            if (v.isValid())
                mounts.append(v.rootPath());
    }
    QString best;
    // With "/" and "/home" mounted, "/home/a" matches both and the longer "/home" wins.
    for (const QString &m : mounts)
        if (isUnder(path, m) && m.size() > best.size())
            best = m;
    return best;
}

// An empty list still counts as set, so list then gives no drives.
void setOverride(const QStringList &mountPoints) { overrideList() = mountPoints; }
void clearOverride() { overrideList().reset(); }

} // namespace tf::Drives
