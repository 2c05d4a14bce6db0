// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tf {

// The yield of the program's long loops: handles every pending event, but at most once every
// few milliseconds. The loops yield after every file or pair of files they look at; with
// windows on the screen each round of events repaints what changed, which would cost far more
// than the work itself. A click still waits no longer than a few milliseconds.
void PumpEvents();
// Handles every pending event now.
void PumpEventsNow();
// Waits for the next event and handles it (while a run is paused).
void PumpEventsWaiting();

} // namespace tf
