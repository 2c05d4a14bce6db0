// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>

namespace tf {

// Held around one step of a window's action on a file (a link made under a temporary name and
// renamed over the copy), so that no interrupt leaves the step half made: while it lives,
// SIGINT, SIGTERM and SIGHUP are caught and kept, on whichever thread of the process they come;
// when it goes, the handling they had before is put back and the first one that came is raised
// again, so that it does then what it would have done (the windows: end the program). Nested
// ones hold until the outermost goes. For the thread of the windows only (the command line has
// handlers of its own, cli::HeldSignals).
class HeldInterrupts
{
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts &) = delete;
    HeldInterrupts &operator=(const HeldInterrupts &) = delete;

    // The signal that came while held, 0 when none has (for tests).
    static int held();
};

} // namespace tf
