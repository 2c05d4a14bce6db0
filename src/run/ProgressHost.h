// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

// What a long phase of a run needs from the window that shows its progress: the label over
// the bar, the bar itself, the caption while the window is minimised, and the yield. The main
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

    // The bar's width in its own pixel units (its ScaleWidth).
    virtual int barScaleWidth() const = 0;
    // Fills the whole bar with the button-face colour.
    virtual void clearBar() = 0;
    // Fills the bar from its left edge to `right` with the window-background colour.
    virtual void fillBar(float right) = 0;
    // Fills the whole bar with the window-background colour.
    virtual void fillWholeBar() { fillBar(float(barScaleWidth())); }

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
