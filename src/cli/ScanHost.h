// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"
#include "platform/FolderLister.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

namespace tf::cli {

// The run host of the command-line tool: no windows; the progress texts go to one line of
// standard error while it is a terminal; a Ctrl-C acts as Stop. Every folder that cannot be
// entered and every file that cannot be read is named on standard error and kept.
class ScanHost : public RunHost
{
public:
    // A path the run could not read, and why (an errno value).
    struct Unreadable
    {
        QByteArray path;
        int error = 0;
    };

    ScanHost(TargetList targets, RunOptions options, bool showProgress);

    TargetList targets() const override { return m_targets; }
    RunOptions options() const override { return m_options; }
    FolderLister &lister() override { return m_lister; }

    void yield() override;
    void setProgressText(const QString &text) override;
    // Only while the progress line is shown and due to be drawn again (or a stop is to be
    // shown on it).
    bool showsProgressText() const override;
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    bool isMinimised() const override { return false; }
    void setCaption(const QString &) override {}
    // One line on standard error: "twinfold-scan: cannot read 'PATH': REASON"; the run goes on.
    // A path already named is not named again.
    void cannotRead(const QByteArray &path, int error) override;

    // The paths named by cannotRead, in the order met.
    const QList<Unreadable> &unreadable() const { return m_unreadable; }

    // True once a Ctrl-C stopped a phase of the run.
    bool stopped() const { return m_stopped; }
    // Ends the progress line.
    void finishProgress();
    // Names a fault of the fingerprint cache on standard error (the cache reports one at most).
    void cacheFault(const QString &text);

    // Installs the Ctrl-C handler: the first one asks for a stop, the second ends the program.
    static void installInterruptHandler();

private:
    void pollInterrupt();

    TargetList m_targets;
    RunOptions m_options;
    FolderLister m_lister;
    QString m_text;
    bool m_showProgress;
    bool m_stopped = false;
    bool m_lineOpen = false;
    QElapsedTimer m_sinceDrawn;
    QList<Unreadable> m_unreadable;
    QSet<QByteArray> m_reported;
};

// A path as one line of a message: its text (QFile::decodeName), with every control character
// shown as '?' so that a name cannot break the line.
QByteArray MessagePath(const QByteArray &path);
// The system's text for an errno value; "unknown error" for 0.
QByteArray ReasonText(int error);

} // namespace tf::cli
