// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanHost.h"

#include "run/EventPump.h"
#include "run/RunState.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace tf::cli {

namespace {

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t holding = 0;   // a step of an action is being made (HeldSignals)
volatile std::sig_atomic_t heldEnd = 0;   // SIGTERM or SIGHUP that came while holding

void onInterrupt(int)
{
    if (interrupts > 0 && !holding)
        ::_exit(130); // a second Ctrl-C ends the program at once
    interrupts = interrupts > 0 ? 2 : 1;
}

// Ends the program by the signal, as its default handling does.
void endBy(int sig)
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    ::raise(sig); // delivered when the handler returns, or when the signal is unblocked
}

void onEnd(int sig)
{
    if (holding)
        heldEnd = sig;
    else
        endBy(sig);
}

sigset_t heldSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

ActingSignals::ActingSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = onEnd;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, &m_term);
    ::sigaction(SIGHUP, &sa, &m_hup);
}

ActingSignals::~ActingSignals()
{
    ::sigaction(SIGTERM, &m_term, nullptr);
    ::sigaction(SIGHUP, &m_hup, nullptr);
}

HeldSignals::HeldSignals()
{
    holding = 1;
    const sigset_t set = heldSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
}

HeldSignals::~HeldSignals()
{
    // What came while blocked is delivered here, still held by the handlers.
    ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    holding = 0;
    if (const int sig = heldEnd) {
        std::fflush(stdout);
        std::fflush(stderr);
        endBy(sig);
    }
    if (interrupts > 1) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(130);
    }
}

bool ScanHost::interruptRequested()
{
    return interrupts > 0;
}

ScanHost::ScanHost(TargetList targets, RunOptions options, bool showProgress)
    : m_targets(std::move(targets)), m_options(options), m_showProgress(showProgress)
{
    m_sinceDrawn.start();
}

void ScanHost::installInterruptHandler()
{
    interrupts = 0;
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

void ScanHost::pollInterrupt()
{
    if (interrupts > 0 && !m_stopped) {
        m_stopped = true;
        // As the Stop buttons do: the phase in progress ends at its next look at the state.
        RequestStop();
    }
}

void ScanHost::yield()
{
    // A Ctrl-C is looked at on every yield, events only every few milliseconds.
    pollInterrupt();
    PumpEvents();
}

bool ScanHost::showsProgressText() const
{
    return m_showProgress && (!m_lineOpen || m_sinceDrawn.elapsed() >= 100 || interrupts > 0);
}

void ScanHost::setProgressText(const QString &text)
{
    m_text = text;
    pollInterrupt();
    // At most ten lines a second: a terminal that redraws on every folder slows the walk.
    if (!m_showProgress || (m_lineOpen && m_sinceDrawn.elapsed() < 100))
        return;
    m_sinceDrawn.restart();
    const QByteArray line = text.toLocal8Bit();
    std::fprintf(stderr, "\r\033[K%s", line.constData());
    std::fflush(stderr);
    m_lineOpen = true;
}

QByteArray MessagePath(const QByteArray &path)
{
    QString text = QFile::decodeName(path);
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return text.toLocal8Bit();
}

QByteArray ReasonText(int error)
{
    return error == 0 ? QByteArrayLiteral("unknown error") : QByteArray(std::strerror(error));
}

void ScanHost::cannotRead(const QByteArray &path, int error)
{
    // The counting walk and the loading walk both meet a folder that cannot be entered: it is
    // named once.
    if (m_reported.contains(path))
        return;
    m_reported.insert(path);
    m_unreadable.append(Unreadable{path, error});
    finishProgress(); // the next progress text draws the line again
    std::fprintf(stderr, "twinfold-scan: cannot read '%s': %s\n", MessagePath(path).constData(),
                 ReasonText(error).constData());
    std::fflush(stderr);
    unreadableAdded(m_unreadable.last());
}

void ScanHost::notSearched(const QByteArray &path, const QByteArray &reason)
{
    m_unreadable.append(Unreadable{path, 0, reason});
    unreadableAdded(m_unreadable.last());
}

void ScanHost::cacheFault(const QString &text)
{
    finishProgress();
    std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(text));
    std::fflush(stderr);
}

void ScanHost::finishProgress()
{
    if (m_lineOpen) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_lineOpen = false;
    }
}

} // namespace tf::cli
