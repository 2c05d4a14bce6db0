// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

// What a long phase of a run needs from the window that shows its progress: the label over
// the bar, the work done of the work to do, the caption while the window is minimised, and the
// yield. The main
// window implements it; the command-line tool and the tests implement it without widgets.
class ProgressHost
{
public:
    virtual ~ProgressHost() = default;

    // Processes every pending event, then returns.
    virtual void yield() = 0;
    // Like yield(), but may sleep until an event arrives: used while the run is paused.
    virtual void yieldWhilePaused() { yield(); }

    virtual void setProgressText(const QString &text) = 0;
    // Whether a progress text set now would be seen: a phase builds its texts only then.
    virtual bool showsProgressText() const { return true; }
    virtual QString progressText() const = 0;

    // The work of a phase, as the bar shows it: none of it done yet (the bar empty); `done` of
    // its `total` items done (a total of 0 shows none done); all of it done (the bar full). How
    // that is drawn is the front end's matter.
    virtual void clearProgress() = 0;
    virtual void showProgress(qint64 done, qint64 total) = 0;
    virtual void showProgressComplete() = 0;

    virtual bool isMinimised() const = 0;
    virtual void setCaption(const QString &caption) = 0;

    // A folder that could not be entered, or a file that could not be opened or read, with the
    // errno value that said why. The windows pass over such files silently; the command-line
    // tool names them.
    virtual void cannotRead(const QByteArray &path, int error)
    {
        Q_UNUSED(path);
        Q_UNUSED(error);
    }
};

// Yields once, then again and again while the run is paused.
void YieldAndWait(ProgressHost &host);

} // namespace tf
