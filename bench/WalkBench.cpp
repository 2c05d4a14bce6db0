// SPDX-License-Identifier: GPL-3.0-or-later
// Times the counting and loading walks (and the size sort) over a folder, headless.
// usage: twinfold-walk-bench DIR
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Walks.h"
#include "cli/ScanHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    QString dir = QString::fromLocal8Bit(argv[1]);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const tf::TargetList targets = {{dir + QStringLiteral("*.*"), 1, true}};
    tf::cli::ScanHost host(targets, tf::RunOptions{}, false);
    QElapsedTimer t;
    t.start();
    tf::BeginRun();
    tf::CountFiles(host, host.lister(), targets);
    const qint64 counted = tf::FilesToAnalyze;
    tf::FileTable.sizeTo(tf::FilesToAnalyze);
    tf::ProgressStep = 377.0f / float(qMax<qint64>(1, tf::FilesToAnalyze));
    tf::LoadFiles(host, host.lister(), targets, true);
    const double walk = double(t.nsecsElapsed()) / 1e9;
    tf::FileTable.cutTo(tf::FileCount);
    tf::SortBySize(1, tf::FileCount);
    const double all = double(t.nsecsElapsed()) / 1e9;
    std::printf("counted %lld loaded %lld walk %.3f s sort %.3f s\n", (long long)counted,
                (long long)tf::FileCount, walk, all - walk);
    return 0;
}
