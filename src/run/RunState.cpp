// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunState.h"

#include <initializer_list>

namespace tf {

namespace {

qint16 state = StateIdle;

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

const qint16 &SearchState = state;

bool BeginRun() { return move({StateIdle}, StateRunning); }
bool PauseRun() { return move({StateRunning}, StatePaused); }
bool ContinueRun() { return move({StatePaused}, StateRunning); }
bool RequestStop() { return move({StateRunning, StatePaused, StateCancelling}, StateCancelling); }
bool RequestExit()
{
    return move({StateIdle, StateRunning, StatePaused, StateCancelling, StateExiting}, StateExiting);
}
bool EndPhase() { return move({StateRunning, StatePaused, StateCancelling}, StateRunning); }
bool EndRun() { return move({StateRunning, StatePaused, StateCancelling}, StateIdle); }
bool BeginRefresh() { return move({StateIdle}, StateRefreshing); }
bool EndRefresh() { return move({StateRefreshing}, StateIdle); }

void ResetRunState()
{
    state = StateIdle;
}

} // namespace tf
