// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan with a signal sent to itself at the worst moment of an action, for the tests of
// interrupts: in the middle of a step of --trash (its record written, the file not moved yet)
// or of --link (the temporary link made, not renamed over the copy yet), or of --reflink (the
// last checks made, the kernel's request not yet).
//
// Usage: twinfold-scan-seams trash|link|reflink INT|TERM|HUP COUNT TWINFOLD-SCAN-ARGUMENTS...
// The signal is sent COUNT times to the process, at the first such moment only.
#include "cli/ScanActions.h"
#include "cli/ScanCommand.h"
#include "platform/Trash.h"
#include "results/SharedStorage.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int g_signal = SIGINT;
int g_count = 1;
bool g_sent = false;

void sendOnce()
{
    if (g_sent)
        return;
    g_sent = true;
    for (int i = 0; i < g_count; ++i)
        ::kill(::getpid(), g_signal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("twinfold-scan"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: twinfold-scan-seams trash|link|reflink INT|TERM|HUP COUNT ARGS...\n");
        return 2;
    }
    const QString seam = args.takeFirst();
    const QString name = args.takeFirst();
    g_count = args.takeFirst().toInt();
    g_signal = name == QLatin1String("TERM") ? SIGTERM : name == QLatin1String("HUP") ? SIGHUP : SIGINT;
    if (seam == QLatin1String("trash"))
        tf::TrashFaults::beforeMove([](const QByteArray &) { sendOnce(); });
    else if (seam == QLatin1String("reflink"))
        tf::SetBeforeDedupeHook([](const QByteArray &) { sendOnce(); });
    else
        tf::cli::SetAfterLinkHook([](const QByteArray &) { sendOnce(); });
    const int status = tf::cli::RunScanCommand(args);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
