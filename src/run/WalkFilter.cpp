// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/WalkFilter.h"

#include <fnmatch.h>

namespace tf {

bool WalkFilter::leavesOut(const QByteArray &folderPath, const QByteArray &name, bool folder) const
{
    if (noHidden && name.startsWith('.'))
        return true;
    if (excludes.isEmpty())
        return false;
    QByteArray path; // formed once, for the first glob that needs it
    for (const QByteArray &glob : excludes) {
        if (!glob.contains('/')) {
            if (::fnmatch(glob.constData(), name.constData(), 0) == 0)
                return true;
            continue;
        }
        if (path.isEmpty()) {
            path = folderPath + name;
            if (folder)
                path += '/';
        }
        // A folder's path is matched without its trailing '/' and with it, so that both
        // "*/cache" and "*/cache/" name it.
        if (::fnmatch(glob.constData(), path.constData(), 0) == 0
            || (folder && ::fnmatch(glob.constData(), path.chopped(1).constData(), 0) == 0))
            return true;
    }
    return false;
}

} // namespace tf
