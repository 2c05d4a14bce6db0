// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanHost.h"

#include "run/EventPump.h"
#include "run/RunState.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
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
