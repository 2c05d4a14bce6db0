// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanCommand.h"

#include "cli/ScanActions.h"
#include "cli/ScanOptions.h"
#include "cli/ScanReport.h"
#include "cache/FingerprintCache.h"
#include "platform/ActionLock.h"
#include "platform/LosslessText.h"
#include "run/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::cli {

namespace {

int usageError(const QString &message)
{
    std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'twinfold-scan --help' for more information.\n");
    return ScanBadUsage;
}

std::function<void()> &afterSearchHook()
{
    static std::function<void()> hook;
    return hook;
}

// Makes the output folder and the folders above it that are missing (by their exact bytes),
// then tries a file in it.
bool folderIsWritable(const QString &dir)
{
    const QByteArray path = LosslessBytes(AbsolutePathText(dir));
    for (qsizetype at = path.indexOf('/', 1); ; at = path.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? path : path.left(at);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            break;
    }
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    QByteArray probe = path + "/.twinfold-scan-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

// The absolute form of a keep folder, without a trailing '/' (but "/" itself).
QString cleanFolder(const QString &dir)
{
    QString folder = QDir::cleanPath(AbsolutePathText(dir));
    while (folder.size() > 1 && folder.endsWith(Sep))
        folder.chop(1);
    return folder;
}

// A path of standard input that names no file or folder.
struct StdinFault
{
    QByteArray path;
    QByteArray reason;
};

// Reads the paths of standard input (one a line, or each ended by NUL), each a target given
// to `add`; each that names no file or folder is named on standard error with its line and
// kept in `faults`. An empty line is no path.
void readStdinTargets(const ScanOptions &options, const std::function<void(SearchTarget)> &add,
                      QList<StdinFault> &faults)
{
    const char end = options.stdinPaths == StdinPaths::Null ? '\0' : '\n';
    const char *what = options.stdinPaths == StdinPaths::Null ? "path" : "line";
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "twinfold-scan: cannot read standard input\n");
        return;
    }
    QByteArray buffer;
    qint64 number = 0;
    const auto take = [&](const QByteArray &path) {
        ++number;
        if (path.isEmpty())
            return;
        SearchTarget target;
        QString error;
        if (TargetFor(LosslessText(path), /*specLists=*/false, options.noSubfolders, target, error)) {
            add(std::move(target));
            return;
        }
        std::fprintf(stderr, "twinfold-scan: standard input, %s %lld: %s\n", what, static_cast<long long>(number),
                     qPrintable(error));
        const bool exists = error.startsWith(QLatin1String("not a regular"));
        faults.append({path, exists ? QByteArrayLiteral("not a regular file or folder")
                                    : QByteArrayLiteral("no such file or folder")});
    };
    for (;;) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty())
            break;
        buffer += chunk;
        qsizetype from = 0;
        for (qsizetype at = buffer.indexOf(end); at >= 0; at = buffer.indexOf(end, from)) {
            take(buffer.mid(from, at - from));
            from = at + 1;
        }
        buffer.remove(0, from);
    }
    if (!buffer.isEmpty())
        take(buffer); // the last path, without its end
}

} // namespace

void SetAfterSearchHook(std::function<void()> hook)
{
    afterSearchHook() = std::move(hook);
}

int RunScanCommand(const QStringList &args, qint64 groupLimit)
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

    // --clear-cache empties the cache first; alone it is all there is to do.
    if (options.clearCache) {
        FingerprintCache cache(FingerprintCache::defaultPath(), [](const QString &text) {
            std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(text));
        });
        const bool cleared = cache.clear();
        if (options.targetArgs.isEmpty())
            return cleared ? ScanCompleted : ScanNotWritten;
    }

    QElapsedTimer clock;
    clock.start();

    // From here on a Ctrl-C asks for a stop: the targets' folders are opened from now on, and
    // one that comes before the run begins stops the run at its first look.
    ScanHost::installInterruptHandler();

    // Every target is looked at before the run, and each that is no file or folder is named.
    // Files of one folder that follow one another are one target that names them all (each
    // keeps its own place in the order of the targets), so that a million paths of standard
    // input make a target per folder, not per file.
    TargetList targets;
    const WalkFilterRef filter = std::make_shared<const WalkFilter>(options.filter);
    const auto add = [&](SearchTarget t) {
        t.filter = filter;
        if (!t.files.isEmpty() && !targets.isEmpty() && !targets.last().files.isEmpty()
            && FolderPart(targets.last().text) == FolderPart(t.text)) {
            targets.last().files += t.files;
            return;
        }
        targets.append(std::move(t));
    };
    bool allFound = true;
    bool stdinRead = false;
    QList<StdinFault> stdinFaults;
    for (const QString &arg : options.targetArgs) {
        if (arg == QLatin1String("-")) {
            // Standard input is read once, at the first '-'.
            if (!stdinRead)
                readStdinTargets(options, add, stdinFaults);
            stdinRead = true;
            continue;
        }
        SearchTarget target;
        if (!TargetFor(arg, /*specLists=*/true, options.noSubfolders, target, error)) {
            std::fprintf(stderr, "twinfold-scan: %s\n", qPrintable(error));
            allFound = false;
            continue;
        }
        add(std::move(target));
    }
    // Each keep folder makes the targets of that folder references; unless one of them searches
    // all of it (every file, with sub-folders), it is searched too as a reference target of its
    // own, so that a file under it reached from another target is known as one.
    KeepChoice keep;
    keep.policy = options.policy;
    for (const QString &dir : options.keepDirs) {
        if (!IsFolderText(dir)) {
            std::fprintf(stderr, "twinfold-scan: no such folder: '%s'\n", qPrintable(ShownText(dir)));
            allFound = false;
            continue;
        }
        const QString folder = cleanFolder(dir);
        keep.folders.append(LosslessBytes(folder));
        bool whole = false;
        for (SearchTarget &t : targets) {
            if (cleanFolder(FolderOfTarget(t.text)) != folder)
                continue;
            t.reference = true;
            if (t.withSubfolders() && NamePart(t.text) == QLatin1String("*.*"))
                whole = true;
        }
        if (!whole) {
            const QString line = (folder.endsWith(Sep) ? folder : folder + Sep) + QStringLiteral("*.*");
            SearchTarget kept{line, 1, true, true};
            kept.filter = filter;
            targets.append(std::move(kept));
        }
    }
    if (!allFound)
        return ScanBadUsage;
    if (!options.outputDir.isEmpty() && !folderIsWritable(options.outputDir)) {
        std::fprintf(stderr, "twinfold-scan: cannot write to the output folder '%s'\n",
                     qPrintable(ShownText(options.outputDir)));
        return ScanNotWritten;
    }

    // A target whose folder exists but cannot be entered is named and skipped; the run goes on.
    // (Each folder is looked at once, however many file targets it holds.)
    QList<ScanHost::Unreadable> unenterable;
    QHash<QString, int> entryErrors; // the errno value of each folder, 0: it can be entered
    for (SearchTarget &t : targets) {
        const QString folder = FolderOfTarget(t.text);
        auto known = entryErrors.find(folder);
        if (known == entryErrors.end()) {
            known = entryErrors.insert(folder, FolderEntryError(folder));
            if (*known != 0)
                unenterable.append({LosslessBytes(folder), *known});
        }
        if (*known != 0)
            t.selected = false;
    }

    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    ScanReport report(targets, options.analyses, progress, groupLimit);
    QStringList command{QStringLiteral("twinfold-scan")};
    for (const QString &a : args)
        command.append(ShownText(a));
    report.setCommand(command);
    report.setKeepChoice(keep);
    report.setUseCache(!options.noCache);
    if (options.output == OutputKind::JsonLines && options.outputDir.isEmpty())
        report.streamJsonLines();
    for (const ScanHost::Unreadable &u : unenterable)
        report.cannotRead(u.path, u.error);
    for (const StdinFault &f : stdinFaults)
        report.notSearched(f.path, f.reason);
    report.run();

    // With an action the lists go to the output folder only (as found, before acting), and the
    // actions to standard output.
    const bool acting = options.action != ScanAction::None;
    bool written = true;
    if (!acting || !options.outputDir.isEmpty()) {
        switch (options.output) {
        case OutputKind::Lists:
            written = report.writeLists(options.outputDir, options.form);
            break;
        case OutputKind::Json:
            written = report.writeJson(options.outputDir);
            break;
        case OutputKind::JsonLines:
            written = report.writeJsonLines(options.outputDir);
            break;
        case OutputKind::Csv:
            written = report.writeCsv(options.outputDir, options.form);
            break;
        }
    }
    std::fflush(stdout);
    ActionTotals acted;
    ActionLock lock;
    bool locked = false; // the actions were not begun for the lock
    if (acting && !report.stopped()) {
        if (afterSearchHook())
            afterSearchHook()();
        // One run acts at a time (a dry run changes nothing and takes no lock): two runs that
        // each chose which copy to keep would otherwise each remove the copy the other keeps.
        ActionLock::Outcome taken = options.dryRun ? ActionLock::Outcome::Taken : lock.take(false);
        if (taken == ActionLock::Outcome::Busy && !options.noWait) {
            std::fprintf(stderr, "twinfold-scan: another run is acting on files: waiting for it to end (%s)\n",
                         MessagePath(ActionLock::path()).constData());
            std::fflush(stderr);
            taken = lock.take(true, [] { return !ScanHost::interruptRequested(); });
            if (taken == ActionLock::Outcome::Busy)
                acted.stopped = true; // a Ctrl-C while waiting: nothing is acted on
        }
        if (acted.stopped) {
            // Stopped while waiting.
        } else if (taken == ActionLock::Outcome::Busy) {
            std::fprintf(stderr, "twinfold-scan: another run is acting on files: nothing was done (%s)\n",
                         MessagePath(ActionLock::path()).constData());
            locked = true;
        } else if (taken == ActionLock::Outcome::Failed) {
            std::fprintf(stderr, "twinfold-scan: nothing was done: %s\n", qPrintable(lock.error()));
            locked = true;
        } else {
            ActionRequest request;
            request.action = options.action;
            request.keep = keep;
            request.dryRun = options.dryRun;
            request.linkAnyAttributes = options.linkAnyAttributes;
            request.stopRequested = [] { return ScanHost::interruptRequested(); };
            acted = ActOnDuplicates(report.results(), request, stdout);
            if (options.action == ScanAction::Reflink)
                std::fprintf(stderr, "%s\n", SharedStorageCount(acted, options.dryRun).constData());
        }
        if (acted.outputFailed) {
            std::fprintf(stderr, "twinfold-scan: cannot write to standard output\n");
            written = false;
        }
    }
    if (report.truncated())
        std::fprintf(stderr, "twinfold-scan: the duplicate list reached its limit: the groups "
                             "beyond it are not listed\n");
    if (options.summary)
        report.writeSummary(clock.elapsed());
    std::fflush(stderr);
    if (!written)
        return ScanNotWritten;
    if (report.truncated())
        return ScanTruncated;
    if (locked)
        return ScanActionsLocked;
    // A Ctrl-C that stopped the actions says more than a file skipped before it.
    if (acted.stopped)
        return ScanStopped;
    if (acted.skipped > 0)
        return ScanActionFailed;
    return report.stopped() ? ScanStopped : ScanCompleted;
}

} // namespace tf::cli
