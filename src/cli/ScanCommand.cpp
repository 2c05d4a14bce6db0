// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanCommand.h"

#include "cli/ScanOptions.h"
#include "cli/ScanReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tf::cli {

namespace {

int usageError(const QString &message)
{
    std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'twinfold-scan --help' for more information.\n");
    return ScanBadUsage;
}

bool folderIsWritable(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.twinfold-scan-XXXXXX"));
    return probe.open();
}

} // namespace

int RunScanCommand(const QStringList &args, int partLimit)
{
    ScanOptions options;
    QString error;
    if (!ParseScanArguments(args, options, error))
        return usageError(error);
    if (options.help) {
        std::fputs(qPrintable(UsageText()), stdout);
        std::fflush(stdout);
        return ScanCompleted;
    }
    if (options.version) {
        std::printf("twinfold-scan %s\n", TWINFOLD_VERSION);
        std::fflush(stdout);
        return ScanCompleted;
    }

    // From here on a Ctrl-C asks for a stop: the targets' folders are opened from now on, and
    // one that comes before the run begins stops the run at its first look.
    ScanHost::installInterruptHandler();

    // Every target is looked at before the run, and each that is no folder is named.
    TargetList targets;
    bool allFound = true;
    for (const QString &arg : options.targetArgs) {
        QString line;
        if (!TargetLineFor(arg, line, error)) {
            std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(error));
            allFound = false;
            continue;
        }
        targets.append(SearchTarget{line, options.noSubfolders ? 0 : 1, true});
    }
    if (!allFound)
        return ScanBadUsage;
    if (!options.outputDir.isEmpty() && !folderIsWritable(options.outputDir)) {
        std::fprintf(stderr, "twinfold-scan: cannot write to the output folder '%s'\n",
                     qPrintable(options.outputDir));
        return ScanNotWritten;
    }

    // A target whose folder exists but cannot be entered is named and skipped; the run goes on.
    QList<ScanHost::Unreadable> unenterable;
    for (SearchTarget &t : targets) {
        const QString folder = FolderOfTarget(t.text);
        if (const int why = FolderEntryError(folder)) {
            unenterable.append({QFile::encodeName(folder), why});
            t.selected = false;
        }
    }

    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    ScanReport report(targets, options.analyses, progress, partLimit);
    for (const ScanHost::Unreadable &u : unenterable)
        report.cannotRead(u.path, u.error);
    report.run();

    const bool written = options.json ? report.writeJson(options.outputDir)
                                      : report.writeLists(options.outputDir);
    std::fflush(stdout);
    if (report.truncated())
        std::fprintf(stderr, "twinfold-scan: the duplicate list reached its limit: the groups "
                             "beyond it are not listed\n");
    std::fflush(stderr);
    if (!written)
        return ScanNotWritten;
    if (report.truncated())
        return ScanTruncated;
    return report.stopped() ? ScanStopped : ScanCompleted;
}

} // namespace tf::cli
