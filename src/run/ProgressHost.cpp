// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ProgressHost.h"

#include "run/RunState.h"

namespace tf {

// Returns once a yield leaves the state other than Paused; callers then test SearchState
// themselves.
void YieldAndWait(ProgressHost &host)
{
    host.yield();
    while (SearchState == StatePaused)
        host.yieldWhilePaused();
}

} // namespace tf
