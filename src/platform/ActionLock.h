// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tf {

// The lock that every action on files (twinfold-scan's --trash and --link, the windows'
// deletions) holds while it acts, one per user: two runs that each decide which copy of a
// group to keep would otherwise each keep a copy the other removes. It is an exclusive flock()
// on a file of the user's own: $XDG_RUNTIME_DIR/twinfold/actions.lock when that folder is an
// absolute path owned by the user, else $XDG_CACHE_HOME/twinfold/actions.lock
// (~/.cache/twinfold/actions.lock). The folder is made with mode 0700 where it is missing; the
// folder and the file must belong to the user and be no links. The system drops the lock when
// the process ends, however it ends.
class ActionLock
{
public:
    ActionLock() = default;
    ~ActionLock() { release(); }
    ActionLock(const ActionLock &) = delete;
    ActionLock &operator=(const ActionLock &) = delete;

    enum class Outcome {
        Taken, // the lock is held now
        Busy,  // another process holds it (only without waiting)
        Failed // the lock file cannot be used: error() says why
    };

    // Takes the lock. Without `wait` gives Busy at once when another process holds it; with it
    // blocks until the lock is free, or until a signal interrupts the wait and `keepWaiting`
    // (when given) says not to wait on (then Busy).
    Outcome take(bool wait, const std::function<bool()> &keepWaiting = {});
    void release();
    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

    // Where the lock file is (looked up afresh at each call).
    static QByteArray path();

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace tf
