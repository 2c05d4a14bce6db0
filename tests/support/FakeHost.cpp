// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeHost.h"

namespace tf::test {

void FakeHost::yield()
{
    // Counted before the call, so the callback gets 1 at the first yield. An empty callback is
    // skipped.
    ++yields;
    if (onYield)
        onYield(yields);
}

TargetList FakeHost::targetsFor(const QStringList &lines, qint32 itemData)
{
    TargetList out;
    for (const QString &l : lines)
        out.append(SearchTarget{l, itemData, true});
    return out;
}

} // namespace tf::test
