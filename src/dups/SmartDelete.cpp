// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/SmartDelete.h"

#include "dups/DupResults.h"
#include "platform/FileAccess.h"

namespace tf {

namespace {

const QString &Leaf = Picture::Leaf;
const QString &Fire = Picture::Marked;

// The sign of a - b, as the system's file-time comparison gives it.
int CompareFileTime(FileTime a, FileTime b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

qint32 MarkForSmartDelete(DupResults &results, bool skipClosedFolders, bool keepNewest,
                          const std::function<void()> &yield)
{
    for (int p = 0; p <= results.DupPartCount; ++p) {
        TreeModel &t = results.part(p);
        for (int i = 1; i <= t.nodeCount(); ++i) {
            if (t.picture(i) == Fire)
                t.setPicture(i, Leaf);
            if (yield)
                yield();
        }
    }
    qint32 marked = 0;
    for (int p = 0; p <= results.DupPartCount; ++p) {
        TreeModel &t = results.part(p);
        for (int x = 1; x <= t.nodeCount(); ++x) {
            if (t.picture(x) != Leaf && (t.isExpanded(x) || !skipClosedFolders)) {
                const int m = t.childrenCount(x);
                int choice = 0;
                for (int c = x + 1; c <= x + m; ++c) {
                    FileTime candidate = 0;
                    if (!LastWriteTimeOf(t.path(c), candidate))
                        continue; // a file without a time never becomes the choice
                    FileTime current = 0;
                    if (choice == 0 || !LastWriteTimeOf(t.path(choice), current)) {
                        choice = c; // the first readable file, or the choice has gone meanwhile
                        continue;
                    }
                    const int order = CompareFileTime(candidate, current);
                    if (keepNewest ? order > 0 : order < 0)
                        choice = c;
                }
                if (choice != 0) {
                    for (int c = x + 1; c <= x + m; ++c) {
                        if (c != choice) {
                            t.setPicture(c, Fire);
                            ++marked;
                        }
                    }
                }
            }
            if (yield)
                yield();
        }
    }
    return marked;
}

} // namespace tf
