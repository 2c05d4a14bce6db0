// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeldInterrupts.h"

#include <signal.h>

namespace tf {

namespace {

constexpr int Held[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t s_came = 0;
int s_depth = 0;
struct sigaction s_before[3];

void keep(int sig)
{
    if (s_came == 0)
        s_came = sig;
}

} // namespace

HeldInterrupts::HeldInterrupts()
{
    // Only the outermost object installs the handler. A nested one doing so would save keep itself
    // in s_before, losing the earlier handling.
    if (s_depth++ > 0)
        return;
    s_came = 0;
    struct sigaction sa = {};
    sa.sa_handler = keep;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i)
        ::sigaction(Held[i], &sa, &s_before[i]);
}

HeldInterrupts::~HeldInterrupts()
{
    if (--s_depth > 0)
        return;
    // The earlier handling goes back before the raise below, otherwise keep would catch the raised
    // signal again and merely store it.
    for (int i = 0; i < 3; ++i)
        ::sigaction(Held[i], &s_before[i], nullptr);
    if (const int sig = s_came) {
        s_came = 0;
        ::raise(sig);
    }
}

int HeldInterrupts::held()
{
    return s_came;
}

} // namespace tf
