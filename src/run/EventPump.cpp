// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tf {

namespace {

// Spaces out event handling in long loops: both unthrottled calls restart one shared timer, which
// the throttled call checks first.
constexpr qint64 IntervalMs = 8;

QElapsedTimer &sinceEvents()
{
    static QElapsedTimer t;
    return t;
}

} // namespace

void PumpEvents()
{
    // Before the first round the timer is invalid, so events are handled at once.
    if (sinceEvents().isValid() && sinceEvents().elapsed() < IntervalMs)
        return;
    PumpEventsNow();
}

void PumpEventsNow()
{
    QCoreApplication::processEvents();
    sinceEvents().start();
}

void PumpEventsWaiting()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sinceEvents().start();
}

} // namespace tf
