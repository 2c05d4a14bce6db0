// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanHost.h"

#include "app/EventPump.h"
#include "app/RunState.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tf::cli {

namespace {

volatile std::sig_atomic_t interrupts = 0;

void onInterrupt(int)
{
    if (interrupts > 0)
        ::_exit(130); // a second Ctrl-C ends the program at once
    interrupts = 1;
}

} // namespace

ScanHost::ScanHost(TargetList targets, RunOptions options, bool showProgress)
    : m_targets(std::move(targets)), m_options(options), m_showProgress(showProgress)
{
    m_sinceDrawn.start();
}

void ScanHost::installInterruptHandler()
{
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

void ScanHost::finishProgress()
{
    if (m_lineOpen) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_lineOpen = false;
    }
}

} // namespace tf::cli
