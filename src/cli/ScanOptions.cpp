// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanOptions.h"

#include "platform/LosslessText.h"
#include "run/Paths.h"

namespace tf::cli {

QString UsageText()
{
    return QStringLiteral(
        "Usage: twinfold-scan [OPTIONS] TARGET...\n"
        "Searches the targets for duplicate, zero-length and same-name files, as Twinfold's\n"
        "main window does, and writes the lists in Twinfold's list-file format.\n"
        "\n"
        "TARGET is a folder, or a folder, '/' and a spec list: '/data/photos/*.JPG;*.PNG'.\n"
        "A spec list is taken as one only when its folder exists and it holds '*', '?' or\n"
        "';'; any other TARGET that is not a folder is an error. Targets are searched in the\n"
        "order given.\n"
        "\n"
        "Options:\n"
        "  -d, --duplicates     list duplicate files\n"
        "  -z, --zero-length    list zero-length files (alone: the quick zero-length walk)\n"
        "  -s, --same-name      list files that share a name\n"
        "                       (none of -d, -z, -s: all three)\n"
        "  -n, --no-subfolders  search each target's own folder only\n"
        "  -o, --output DIR     write DIR/duplicates.txt, DIR/zero-length.txt, DIR/same-name.txt\n"
        "                       instead of standard output\n"
        "      --json           write one JSON document instead of the lists\n"
        "                       (DIR/twinfold.json with -o; docs/json.md describes it)\n"
        "      --lf             end the lines of the lists on standard output with LF alone\n"
        "                       (list files written with -o keep CR LF)\n"
        "  -0, --null           write only the paths to standard output, each ended by NUL,\n"
        "                       each group by a second NUL; zero-length files are not grouped\n"
        "                       and several lists follow one another: choose one with -d, -z, -s\n"
        "\n"
        "Acting on the duplicate groups (the duplicate search alone, unless -z or -s are given;\n"
        "the lists go to -o DIR only, the actions are listed on standard output):\n"
        "      --trash          keep one file of each complete group, move the others to the trash\n"
        "      --link           keep one file of each complete group, replace each other one with a\n"
        "                       hard link to it (on the same file system only)\n"
        "      --reflink        keep one file of each complete group, make each other one share its\n"
        "                       storage (copy-on-write: btrfs, XFS); every file keeps its name,\n"
        "                       owner, permissions, times and attributes\n"
        "      --link-any-attributes\n"
        "                       with --link: also link a pair whose owner, group, permissions, ACL\n"
        "                       or extended attributes differ (the copy's own are lost)\n"
        "      --keep DIR       never touch a file under DIR; searched too unless a TARGET is that\n"
        "                       folder with sub-folders and every file (may be given again)\n"
        "      --keep-newest    keep the newest file of a group (the default)\n"
        "      --keep-oldest    keep the oldest file of a group\n"
        "      --keep-first     keep the file of the target listed first\n"
        "                       (ties: the earlier target, then the path)\n"
        "      --dry-run        with --trash, --link or --reflink: list what would be done,\n"
        "                       change nothing\n"
        "      --no-wait        with --trash, --link or --reflink: while another run acts on\n"
        "                       files, act on nothing and exit with status 6 instead of waiting\n"
        "Each name acted on is one line: \"trash PATH\", \"link PATH -> KEPT\" or\n"
        "\"skip PATH: REASON\"; with --dry-run \"would trash PATH\", \"would link PATH -> KEPT\".\n"
        "--reflink acts once on each file: \"share PATH -> KEPT\" (\"would share\" with\n"
        "--dry-run); a file that already shares all its storage with KEPT (\"already shared\n"
        "PATH -> KEPT\") and a small one its file system keeps inside its metadata (\"inline\n"
        "PATH\") are left alone. A file system that cannot share storage (ext4, tmpfs) is\n"
        "named once on standard error and its files are skipped; the last line there counts\n"
        "what was shared. Only the copy's owner, a user who may write to it, or root may\n"
        "share its storage.\n"
        "The keep rule decides between files: a file with several names in the targets (hard\n"
        "links) is kept when any of its names would be, and every name of a file that goes is\n"
        "trashed, or linked. Right before each step the file and its kept file are reached\n"
        "again through the folders the search saw, and must still have the identity, size,\n"
        "modification and status change time it compared; otherwise, and for --link when the\n"
        "pair's owner, group, permissions, ACL or extended attributes differ, the file is\n"
        "skipped with the reason. One run acts at a time: another waits for it (and says so).\n"
        "A stopped run acts on nothing; a Ctrl-C while acting stops after the file in hand.\n"
        "\n"
        "Other options:\n"
        "  -q, --quiet          no progress on standard error\n"
        "      --no-cache       neither use nor fill the fingerprint cache\n"
        "      --clear-cache    empty the fingerprint cache first (alone: only that)\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "\n"
        "Folders that cannot be entered and files that cannot be read are named on standard\n"
        "error, one line each (\"twinfold-scan: cannot read 'PATH': REASON\"), and the run\n"
        "goes on.\n"
        "In the JSON every path is its text; a path that is not valid UTF-8 also has its\n"
        "exact bytes in base64 beside it (\"path\" and \"pathBytes\", \"paths\" and\n"
        "\"pathsBytes\").\n"
        "\n"
        "The duplicate search keeps what it read of each file in a fingerprint cache\n"
        "($XDG_CACHE_HOME/twinfold/fingerprints.sqlite), so a later run reads only the files\n"
        "that changed or may be duplicates; files are still compared byte for byte before\n"
        "they are listed. --no-cache (or TWINFOLD_NO_CACHE=1) turns it off.\n"
        "\n"
        "The first Ctrl-C stops the phase in progress, as Stop does in the windows, and what was\n"
        "found so far is written; a second one ends the program at once (but never in the\n"
        "middle of a step of --trash, --link or --reflink: no record without its file, no\n"
        "temporary link).\n"
        "Exit status: 0 the run completed (and every action asked was done, or there was\n"
        "nothing to do), 1 it was stopped, 2 bad usage or a TARGET that is no folder, 3 the\n"
        "output folder, a list file or standard output could not be written, 4 some file was\n"
        "skipped (a \"skip\" line names it), 5 a list reached a limit and is incomplete, 6 the\n"
        "actions were not begun: another run was acting (--no-wait) or the lock cannot be had.\n");
}

bool TargetLineFor(const QString &arg, QString &line, QString &error)
{
    if (IsFolderText(arg)) {
        QString folder = AbsolutePathText(arg);
        if (!folder.endsWith(Sep))
            folder += Sep;
        line = folder + QStringLiteral("*.*");
        return true;
    }
    // Otherwise a folder, '/' and a spec list: only when the folder is there and the last part
    // holds a wildcard or a ';'. Anything else names a folder that does not exist.
    const QString folder = FolderPart(arg);
    const QString specs = NamePart(arg);
    const bool specList = !folder.isEmpty() && IsFolderText(folder)
                          && (specs.contains(QLatin1Char('*')) || specs.contains(QLatin1Char('?'))
                              || specs.contains(QLatin1Char(';')));
    if (!specList) {
        error = QStringLiteral("no such folder: '%1'").arg(ShownText(arg));
        return false;
    }
    const QString trimmed = specs.trimmed();
    if (trimmed.split(QLatin1Char(';'), Qt::SkipEmptyParts).isEmpty()) {
        error = QStringLiteral("empty spec list in target '%1'").arg(ShownText(arg));
        return false;
    }
    QString absolute = AbsolutePathText(folder);
    if (!absolute.endsWith(Sep))
        absolute += Sep;
    line = absolute + trimmed;
    return true;
}

bool ParseScanArguments(const QStringList &args, ScanOptions &o, QString &error)
{
    bool onlyTargets = false;
    bool anyAnalysis = false;
    RunOptions chosen{false, false, false};
    bool lf = false, null = false, trash = false, link = false, reflink = false;
    int policies = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (onlyTargets || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            o.targetArgs.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            onlyTargets = true;
            continue;
        }
        // Short options may be joined: -dzq
        QStringList flags;
        if (a.startsWith(QLatin1String("--"))) {
            flags.append(a);
        } else {
            for (qsizetype k = 1; k < a.size(); ++k)
                flags.append(QLatin1Char('-') + a[k]);
        }
        for (qsizetype k = 0; k < flags.size(); ++k) {
            const QString f = flags[k];
            // The options that take a folder: "-o DIR", "-oDIR", "--output DIR",
            // "--output=DIR", "--keep DIR", "--keep=DIR".
            QString valueOf;
            if (f == QLatin1String("-o") || f == QLatin1String("--output")
                || f.startsWith(QLatin1String("--output=")))
                valueOf = QStringLiteral("--output");
            else if (f == QLatin1String("--keep") || f.startsWith(QLatin1String("--keep=")))
                valueOf = QStringLiteral("--keep");
            if (!valueOf.isEmpty()) {
                QString value;
                const QString joined = valueOf + QLatin1Char('=');
                if (f.startsWith(joined)) {
                    value = f.mid(joined.size());
                } else if (k + 1 < flags.size()) {
                    value = a.mid(a.indexOf(QLatin1Char('o')) + 1); // -oDIR
                    k = flags.size();
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                }
                if (value.isEmpty()) {
                    error = QStringLiteral("option %1 needs a folder").arg(f.section(QLatin1Char('='), 0, 0));
                    return false;
                }
                if (valueOf == QLatin1String("--keep"))
                    o.keepDirs.append(value);
                else
                    o.outputDir = value;
            } else if (f == QLatin1String("-d") || f == QLatin1String("--duplicates")) {
                chosen.duplicates = anyAnalysis = true;
            } else if (f == QLatin1String("-z") || f == QLatin1String("--zero-length")) {
                chosen.zeroLength = anyAnalysis = true;
            } else if (f == QLatin1String("-s") || f == QLatin1String("--same-name")) {
                chosen.sameName = anyAnalysis = true;
            } else if (f == QLatin1String("-n") || f == QLatin1String("--no-subfolders")) {
                o.noSubfolders = true;
            } else if (f == QLatin1String("--json")) {
                o.json = true;
            } else if (f == QLatin1String("--lf")) {
                lf = true;
            } else if (f == QLatin1String("-0") || f == QLatin1String("--null")) {
                null = true;
            } else if (f == QLatin1String("--trash")) {
                trash = true;
            } else if (f == QLatin1String("--link")) {
                link = true;
            } else if (f == QLatin1String("--reflink")) {
                reflink = true;
            } else if (f == QLatin1String("--dry-run")) {
                o.dryRun = true;
            } else if (f == QLatin1String("--no-wait")) {
                o.noWait = true;
            } else if (f == QLatin1String("--link-any-attributes")) {
                o.linkAnyAttributes = true;
            } else if (f == QLatin1String("--keep-newest")) {
                o.policy = KeepPolicy::Newest;
                ++policies;
            } else if (f == QLatin1String("--keep-oldest")) {
                o.policy = KeepPolicy::Oldest;
                ++policies;
            } else if (f == QLatin1String("--keep-first")) {
                o.policy = KeepPolicy::FirstTarget;
                ++policies;
            } else if (f == QLatin1String("--no-cache")) {
                o.noCache = true;
            } else if (f == QLatin1String("--clear-cache")) {
                o.clearCache = true;
            } else if (f == QLatin1String("-q") || f == QLatin1String("--quiet")) {
                o.quiet = true;
            } else if (f == QLatin1String("-h") || f == QLatin1String("--help")) {
                o.help = true;
            } else if (f == QLatin1String("-V") || f == QLatin1String("--version")) {
                o.version = true;
            } else {
                error = QStringLiteral("unknown option '%1'").arg(f);
                return false;
            }
        }
    }
    if (o.help || o.version)
        return true;
    // Options that exclude each other.
    const auto clash = [&error](const char *first, const char *second) {
        error = QStringLiteral("options %1 and %2 cannot be used together")
                    .arg(QLatin1String(first), QLatin1String(second));
        return false;
    };
    if (trash && link)
        return clash("--trash", "--link");
    if (reflink && (trash || link))
        return clash(trash ? "--trash" : "--link", "--reflink");
    if (lf && null)
        return clash("--lf", "--null");
    if (policies > 1) {
        error = QStringLiteral("only one of --keep-newest, --keep-oldest and --keep-first can be given");
        return false;
    }
    const bool acting = trash || link || reflink;
    const char *actionName = trash ? "--trash" : link ? "--link" : "--reflink";
    if (o.dryRun && !acting) {
        error = QStringLiteral("option --dry-run needs --trash, --link or --reflink");
        return false;
    }
    if (o.noWait && !acting) {
        error = QStringLiteral("option --no-wait needs --trash, --link or --reflink");
        return false;
    }
    if (o.linkAnyAttributes && !link) {
        error = QStringLiteral("option --link-any-attributes needs --link");
        return false;
    }
    if (lf || null) {
        const char *form = lf ? "--lf" : "--null";
        if (o.json)
            return clash(form, "--json");
        if (!o.outputDir.isEmpty())
            return clash(form, "--output");
        if (acting)
            return clash(form, actionName);
        o.form = lf ? StdoutForm::Lf : StdoutForm::Null;
    }
    if (acting) {
        o.action = trash ? ScanAction::Trash : link ? ScanAction::Link : ScanAction::Reflink;
        // The actions need the duplicate groups; alone they run only that analysis.
        chosen.duplicates = anyAnalysis = true;
        if (o.json && o.outputDir.isEmpty())
            return clash(actionName, "--json without --output");
    }
    o.analyses = anyAnalysis ? chosen : RunOptions{};
    if (o.targetArgs.isEmpty() && !o.clearCache) {
        error = QStringLiteral("no target given");
        return false;
    }
    return true;
}

} // namespace tf::cli
