// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan: Twinfold's search from the command line. It runs the main window's run
// sequence over its targets through the same engine and writes the lists in the same formats.
#include "cli/ScanOptions.h"
#include "cli/ScanReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace tf;
using namespace tf::cli;

namespace {

int usageError(const QString &message)
{
    std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'twinfold-scan --help' for more information.\n");
    return 2;
}

bool folderIsWritable(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.twinfold-scan-XXXXXX"));
    return probe.open();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("twinfold-scan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TWINFOLD_VERSION));

    ScanOptions options;
    QString error;
    if (!ParseScanArguments(app.arguments().mid(1), options, error))
        return usageError(error);
    if (options.help) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("twinfold-scan %s\n", TWINFOLD_VERSION);
        return 0;
    }

    TargetList targets;
    for (const QString &arg : options.targetArgs) {
        QString line;
        if (!TargetLineFor(arg, line, error))
            return usageError(error);
        targets.append(SearchTarget{line, options.noSubfolders ? 0 : 1, true});
    }
    if (!options.outputDir.isEmpty() && !folderIsWritable(options.outputDir))
        return usageError(QStringLiteral("cannot write to the output folder '%1'").arg(options.outputDir));

    // A target whose folder cannot be entered is named and skipped; the run goes on.
    for (SearchTarget &t : targets) {
        const QString folder = FolderOfTarget(t.text);
        if (!CanEnterFolder(folder)) {
            std::fprintf(stderr, "twinfold-scan: cannot enter '%s': skipped\n", qPrintable(folder));
            t.selected = false;
        }
    }

    ScanHost::installInterruptHandler();
    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    ScanReport report(targets, options.analyses, progress);
    report.run();

    const bool ok = options.json ? report.writeJson(options.outputDir)
                                 : report.writeLists(options.outputDir);
    // Everything is written: leave without taking the table down record by record.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(!ok ? 3 : report.stopped() ? 1 : 0);
}
