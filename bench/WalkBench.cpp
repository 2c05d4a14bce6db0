// SPDX-License-Identifier: GPL-3.0-or-later
// Times the walks over a folder, headless: the counting and loading walks (and the size sort),
// or with -z the zero-length-only walk and the building of its list.
// usage: twinfold-walk-bench [-z] DIR
#include "run/RunState.h"
#include "run/RunSequence.h"
#include "run/FileTable.h"
#include "run/Walks.h"
#include "cli/ScanHost.h"
#include "results/RunResults.h"
#include "zerolen/ZeroLengthWalk.h"
#include "zerolen/ZeroList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

// Runs one of two timed paths over a single folder and prints one line of counts and seconds. Both
// share the host, its lister, the target and the table, and read one clock that is never
// restarted, so the second step's time is a difference of two readings. The default path must
// count before it loads, since the count sizes the table.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With -z as the sole argument this stays false, and "-z" is taken as the folder.
    const bool zero = argc >= 3 && std::strcmp(argv[1], "-z") == 0;
    if (argc < (zero ? 3 : 2)) {
        std::fprintf(stderr, "usage: %s [-z] DIR\n", argv[0]);
        return 2;
    }
    QString dir = QString::fromLocal8Bit(argv[zero ? 2 : 1]);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const tf::TargetList targets = {{dir + QStringLiteral("*.*"), 1, true}};
    tf::cli::ScanHost host(targets, tf::RunOptions{}, false);
    QElapsedTimer t;
    t.start();
    tf::BeginRun();
    tf::FileTable table;
    if (zero) {
        const qint64 checked = tf::FindZeroLengthFiles(host, host.lister(), targets, table);
        const double walk = double(t.nsecsElapsed()) / 1e9;
        tf::RunResults results;
        tf::ZeroListSink sink;
        tf::BuildZeroList(host, table, table.count(), results, sink);
        const double all = double(t.nsecsElapsed()) / 1e9;
        std::printf("checked %lld found %lld listed %lld walk %.3f s list %.3f s\n",
                    (long long)checked, (long long)table.count(),
                    (long long)results.zeroFiles().size(), walk, all - walk);
        return 0;
    }
    tf::CountedFiles counted;
    tf::CountFiles(host, host.lister(), targets, counted);
    // Copied before LoadFiles is handed the same object, so the line printed shows the counting
    // walk's own number.
    const qint64 files = counted.files;
    table.sizeTo(counted.files);
    tf::LoadFiles(host, host.lister(), targets, true, table, counted);
    const double walk = double(t.nsecsElapsed()) / 1e9;
    // Sized from the count, the table is cut here to the records it holds after loading.
    table.cutTo(table.count());
    tf::SortBySize(table, 1, table.count());
    const double all = double(t.nsecsElapsed()) / 1e9;
    std::printf("counted %lld loaded %lld walk %.3f s sort %.3f s\n", (long long)files,
                (long long)table.count(), walk, all - walk);
    return 0;
}
