// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMainWindow.h"

#include <QCoreApplication>

namespace tf::test {

void FakeMainWindow::yield()
{
    // The count is raised before the script runs, so the first call passes 1.
    ++yields;
    QCoreApplication::processEvents();
    if (onYield)
        onYield(yields);
}

} // namespace tf::test
