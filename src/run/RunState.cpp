// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunState.h"

#include <initializer_list>

namespace tf {

namespace {

// Holds the state word and a flag that widens a stop to the whole run. Transitions pass through
// move(), which writes only from a listed state; ResetRunState alone assigns directly. The flag
// outlasts a phase, so EndPhase can consult it.
qint16 state = StateIdle;
bool runStop = false; // the stop asked for is the whole run's

// Moves to `to` when the state is one of `from`.
bool move(std::initializer_list<SearchStateValue> from, SearchStateValue to)
{
    for (const SearchStateValue s : from) {
        if (state == s) {
            state = to;
            return true;
        }
    }
    return false;
}

} // namespace

// A read-only alias of the word, not a copy: readers see each change at once.
const qint16 &SearchState = state;

bool BeginRun()
{
    if (!move({StateIdle}, StateRunning))
        return false;
    runStop = false;
    return true;
}
bool PauseRun() { return move({StateRunning}, StatePaused); }
bool ContinueRun() { return move({StatePaused}, StateRunning); }
// Cancelling is a source too, so RequestRunStop can still widen an earlier phase stop.
bool RequestStop() { return move({StateRunning, StatePaused, StateCancelling}, StateCancelling); }
bool RequestRunStop()
{
    if (!RequestStop())
        return false;
    runStop = true;
    return true;
}
bool RunStopRequested() { return runStop; }
bool RequestExit()
{
    return move({StateIdle, StateRunning, StatePaused, StateCancelling, StateExiting}, StateExiting);
}
bool EndPhase()
{
    // Must precede move(), which accepts Cancelling and would set the state Running again.
    if (runStop && state == StateCancelling)
        return false;
    return move({StateRunning, StatePaused, StateCancelling}, StateRunning);
}
bool EndRun()
{
    if (!move({StateRunning, StatePaused, StateCancelling}, StateIdle))
        return false;
    runStop = false;
    return true;
}
bool BeginRefresh() { return move({StateIdle}, StateRefreshing); }
bool EndRefresh() { return move({StateRefreshing}, StateIdle); }

void ResetRunState()
{
    state = StateIdle;
    runStop = false;
}

} // namespace tf
