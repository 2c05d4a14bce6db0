// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

namespace tf {

// Which files and sub-folders a walk leaves out beyond its spec list, and whether it enters
// sub-folders on other file systems. Every walk of a run (the counting, the loading and the
// zero-length-only walk) applies the same filter, so a file left out is neither counted nor
// loaded nor listed by any analysis. The default leaves out nothing and crosses no mount.
struct WalkFilter
{
    qint64 minSize = -1; // files shorter than this are left out; -1: no bound
    qint64 maxSize = -1; // files longer than this are left out; -1: no bound
    // Globs (fnmatch(3), no flags: '*' and '?' match '/' and a leading '.'), compared by bytes.
    // A glob without '/' is matched against each file's and sub-folder's name, one with a '/'
    // against its whole path (the folder's path with its trailing '/', then the name; a
    // sub-folder's both with and without a trailing '/').
    QList<QByteArray> excludes;
    bool noHidden = false;    // leave out names that begin with '.'
    bool crossMounts = false; // enter sub-folders on other file systems (never the kernel's)

    // Whether the filter leaves anything out by name.
    bool filtersNames() const { return noHidden || !excludes.isEmpty(); }
    // Whether a file or sub-folder `name` of the folder at `folderPath` (with its trailing '/')
    // is left out by name.
    bool leavesOut(const QByteArray &folderPath, const QByteArray &name, bool folder) const;
    // Whether a file of `size` bytes is kept.
    bool keepsSize(qint64 size) const
    {
        return (minSize < 0 || size >= minSize) && (maxSize < 0 || size <= maxSize);
    }
};

using WalkFilterRef = std::shared_ptr<const WalkFilter>;

} // namespace tf
