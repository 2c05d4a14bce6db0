// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunSequence.h"
#include "platform/FolderLister.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <csignal>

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
        QByteArray reason = {}; // set: said instead of the errno's text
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
    void clearProgress() override {}
    void showProgress(qint64, qint64) override {}
    void showProgressComplete() override {}
    bool isMinimised() const override { return false; }
    void setCaption(const QString &) override {}
    // One line on standard error: "twinfold-scan: cannot read 'PATH': REASON"; the run goes on.
    // A path already named is not named again.
    void cannotRead(const QByteArray &path, int error) override;

    // A path that was not searched for a reason said elsewhere (a path of standard input that
    // names no file or folder): kept with the others, without a message.
    void notSearched(const QByteArray &path, const QByteArray &reason);

    // The paths named by cannotRead and notSearched, in the order met.
    const QList<Unreadable> &unreadable() const { return m_unreadable; }

    // True once a Ctrl-C stopped a phase of the run.
    bool stopped() const { return m_stopped; }
    // Ends the progress line.
    void finishProgress();
    // Names a fault of the fingerprint cache on standard error (the cache reports one at most).
    void cacheFault(const QString &text);

    // Installs the Ctrl-C handler: the first one asks for a stop, the second ends the program
    // (but not while signals are held: HeldSignals). Forgets a Ctrl-C of an earlier run.
    static void installInterruptHandler();
    // True once a Ctrl-C came since the handler was installed.
    static bool interruptRequested();

protected:
    // Called for each path added to unreadable(), once it is there.
    virtual void unreadableAdded(const Unreadable &u) { (void)u; }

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

// While the actions run: SIGTERM and SIGHUP end the program as they would, but one that comes
// while signals are held (HeldSignals) waits for the end of the step in hand. Restores their
// earlier handling when it goes.
class ActingSignals
{
public:
    ActingSignals();
    ~ActingSignals();
    ActingSignals(const ActingSignals &) = delete;
    ActingSignals &operator=(const ActingSignals &) = delete;

private:
    struct sigaction m_term = {}, m_hup = {};
};

// Held around one step of an action (the trash record written and the file moved, the link
// made and renamed over the copy) and the writing of its line: SIGINT, SIGTERM and SIGHUP are
// blocked on this thread, and one that another thread of the process receives meanwhile is
// held too, so that no interrupt leaves a step half made. When it goes, what came is done: a
// Ctrl-C asks for a stop (a second one, or two, ends the program with status 130), SIGTERM and
// SIGHUP end the program as they would have (within ActingSignals).
class HeldSignals
{
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

private:
    sigset_t m_old;
};

// A path as one line of a message: its text (QFile::decodeName), with every control character
// shown as '?' so that a name cannot break the line.
QByteArray MessagePath(const QByteArray &path);
// The system's text for an errno value; "unknown error" for 0.
QByteArray ReasonText(int error);

} // namespace tf::cli
