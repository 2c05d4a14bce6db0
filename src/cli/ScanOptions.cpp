// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanOptions.h"

#include "platform/LosslessText.h"
#include "run/Paths.h"

#include <QRegularExpression>

#include <getopt.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace tf::cli {

// Holds the help text and turns the command line into a ScanOptions. ParseScanArguments runs
// getopt_long over the arguments as bytes, gathers the flags that can exclude each other in
// locals, and only after the last argument checks their combinations and settles output, line
// form, action and analyses. It keeps the targets as plain texts; TargetFor turns one such text
// into a SearchTarget, with TargetLineFor for folders and spec lists. A failure is a false result
// with its message in the error argument. An option added to the table needs its case in the
// switch and its lines in this text.
QString UsageText()
{
    return QStringLiteral(
        "Usage: twinfold-scan [OPTIONS] TARGET...\n"
        "Searches the targets for duplicate, zero-length and same-name files, as Twinfold's\n"
        "main window does, and writes the lists in Twinfold's list-file format.\n"
        "\n"
        "TARGET is a folder; a file (or a link to one), which means that file alone; a folder,\n"
        "'/' and a spec list: '/data/photos/*.JPG;*.PNG'; or '-': the paths of standard input.\n"
        "A spec list is taken as one only when its folder exists and it holds '*', '?' or\n"
        "';'; any other TARGET that is no file or folder is an error. Targets are searched in\n"
        "the order given; a file reached twice (two targets, a folder and a file in it) is one\n"
        "file, never a duplicate of itself.\n"
        "\n"
        "Options:\n"
        "  -d, --duplicates     list duplicate files\n"
        "  -z, --zero-length    list zero-length files (alone: the quick zero-length walk)\n"
        "  -s, --same-name      list files that share a name\n"
        "                       (none of -d, -z, -s: all three)\n"
        "  -n, --no-subfolders  search each target's own folder only\n"
        "  -o, --output DIR     write DIR/duplicates.txt, DIR/zero-length.txt, DIR/same-name.txt\n"
        "                       instead of standard output\n"
        "\n"
        "Targets from standard input (the files and folders named there, taken as bytes; a\n"
        "line that names neither is named on standard error, and the run goes on):\n"
        "      --stdin          one path a line (also for a TARGET '-')\n"
        "      --stdin0         each path ended by NUL, as 'find -print0' writes them\n"
        "\n"
        "Filters (for every list; a file left out is neither listed nor counted):\n"
        "      --min-size SIZE  leave out files shorter than SIZE\n"
        "      --max-size SIZE  leave out files longer than SIZE (SIZE in bytes, or with K, M,\n"
        "                       G or T: 1024-based)\n"
        "      --exclude GLOB   leave out the files and sub-folders whose name matches GLOB,\n"
        "                       or whose whole path does when GLOB holds a '/' (may be given\n"
        "                       again)\n"
        "      --no-hidden      leave out the files and sub-folders whose name begins with '.'\n"
        "      --cross-mounts   enter sub-folders on other file systems (not /proc, /sys and\n"
        "                       the like); by default each target's own file system only\n"
        "\n"
        "Output (standard output ends its lines with LF):\n"
        "      --crlf           end the lines with CR LF, as the list files do\n"
        "      --lf             end the lines with LF (the default)\n"
        "  -0, --null           write only the paths of one list (-d, -z or -s), each ended by\n"
        "                       NUL, each group of -d and -s by a second NUL\n"
        "      --json           write one JSON document instead of the lists\n"
        "                       (DIR/twinfold.json with -o)\n"
        "      --json-lines     write one JSON object a line, each duplicate group as soon as\n"
        "                       it is found (DIR/twinfold.jsonl with -o)\n"
        "      --csv            write one row per file: list, group, size, path, path_bytes,\n"
        "                       device, inode, mtime (DIR/twinfold.csv with -o)\n"
        "  -v, --summary        at the end, write on standard error the files searched, the\n"
        "                       groups and files found, the bytes the copies take beyond one\n"
        "                       of each group, and the time taken\n"
        "Lists and CSV written with -o end their lines with CR LF, as the windows save them.\n"
        "The JSON forms are described in /usr/share/doc/twinfold-scan/json.md\n"
        "(PREFIX/share/doc/twinfold-scan/json.md for an install to PREFIX).\n"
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
        "  -q, --quiet          no progress and no summary on standard error\n"
        "      --no-cache       neither use nor fill the fingerprint cache\n"
        "      --clear-cache    empty the fingerprint cache first (alone: only that)\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n"
        "Long options may be shortened to any unique beginning (--dup); a value follows as\n"
        "--opt=VALUE or --opt VALUE; short options may be joined (-dzq, -oDIR); '--' ends the\n"
        "options.\n"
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
        "nothing to do), 1 it was stopped, 2 bad usage or a TARGET that is no file or folder,\n"
        "3 the output folder, a list file or standard output could not be written, 4 some file\n"
        "was skipped (a \"skip\" line names it), 5 a list reached a limit and is incomplete, 6\n"
        "the actions were not begun: another run was acting (--no-wait) or the lock cannot be\n"
        "had.\n");
}

// Gives the search line of a folder or of a folder with a spec list: the absolute folder, a
// separator and the specs. Only one of line and error is set, as the result tells. The folder test
// comes first, so a folder whose own name holds a '*' or a ';' is taken as that folder.
bool TargetLineFor(const QString &arg, QString &line, QString &error)
{
    if (IsFolderText(arg)) {
        QString folder = AbsolutePathText(arg);
        // The root folder ends with the separator already and must not get a second one.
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
    // TargetFor looks for the beginning "no such folder" in this message to tell it from a fault
    // in the specs, so the two texts have to change together.
    if (!specList) {
        error = QStringLiteral("no such folder: '%1'").arg(ShownText(arg));
        return false;
    }
    const QString trimmed = specs.trimmed();
    // Catches specs made of separators alone: ";;" holds a ';' and so passed the test above, but
    // splits into no part at all.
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

namespace {

// The codes of the options: a short option's own letter, a long option without one a code
// above any byte.
enum Code : int {
    // The others count on from here, so their order is free. ParseScanArguments relies on the
    // limit of 256 to tell a long option's code in optopt from a short option's letter.
    OptJson = 256,
    OptJsonLines,
    OptCsv,
    OptLf,
    OptCrlf,
    OptTrash,
    OptLink,
    OptReflink,
    OptLinkAnyAttributes,
    OptKeep,
    OptKeepNewest,
    OptKeepOldest,
    OptKeepFirst,
    OptDryRun,
    OptNoWait,
    OptNoCache,
    OptClearCache,
    OptStdin,
    OptStdin0,
    OptMinSize,
    OptMaxSize,
    OptExclude,
    OptNoHidden,
    OptCrossMounts,
    // The long forms of the short options: getopt_long gives these, so that an error about a
    // long option is known from one about a short one.
    OptDuplicates,
    OptZeroLength,
    OptSameName,
    OptNoSubfolders,
    OptOutput,
    OptNull,
    OptQuiet,
    OptSummary,
    OptHelp,
    OptVersion,
};

// Each flag pointer is null, which makes getopt_long return the code in the last column. The entry
// with a null name ends the table for getopt_long and for the loops of longOptionFault and
// longName. The order here is the order in which an ambiguous beginning lists its matches.
const struct option LongOptions[] = {
    {"duplicates", no_argument, nullptr, OptDuplicates},
    {"zero-length", no_argument, nullptr, OptZeroLength},
    {"same-name", no_argument, nullptr, OptSameName},
    {"no-subfolders", no_argument, nullptr, OptNoSubfolders},
    {"output", required_argument, nullptr, OptOutput},
    {"json", no_argument, nullptr, OptJson},
    {"json-lines", no_argument, nullptr, OptJsonLines},
    {"csv", no_argument, nullptr, OptCsv},
    {"lf", no_argument, nullptr, OptLf},
    {"crlf", no_argument, nullptr, OptCrlf},
    {"null", no_argument, nullptr, OptNull},
    {"trash", no_argument, nullptr, OptTrash},
    {"link", no_argument, nullptr, OptLink},
    {"reflink", no_argument, nullptr, OptReflink},
    {"link-any-attributes", no_argument, nullptr, OptLinkAnyAttributes},
    {"keep", required_argument, nullptr, OptKeep},
    {"keep-newest", no_argument, nullptr, OptKeepNewest},
    {"keep-oldest", no_argument, nullptr, OptKeepOldest},
    {"keep-first", no_argument, nullptr, OptKeepFirst},
    {"dry-run", no_argument, nullptr, OptDryRun},
    {"no-wait", no_argument, nullptr, OptNoWait},
    {"stdin", no_argument, nullptr, OptStdin},
    {"stdin0", no_argument, nullptr, OptStdin0},
    {"min-size", required_argument, nullptr, OptMinSize},
    {"max-size", required_argument, nullptr, OptMaxSize},
    {"exclude", required_argument, nullptr, OptExclude},
    {"no-hidden", no_argument, nullptr, OptNoHidden},
    {"cross-mounts", no_argument, nullptr, OptCrossMounts},
    {"quiet", no_argument, nullptr, OptQuiet},
    {"summary", no_argument, nullptr, OptSummary},
    {"no-cache", no_argument, nullptr, OptNoCache},
    {"clear-cache", no_argument, nullptr, OptClearCache},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

// '-': the targets in the order given, among the options; ':': a missing value is told apart.
constexpr char ShortOptions[] = "-:dzsno:0qvhV";

// What a value-taking option's value is, for its message.
const char *valueName(int code)
{
    // Takes the codes of both forms of an option, since getopt_long reports the one that was used.
    // An option without a case here still gets a readable message.
    switch (code) {
    case 'o':
    case OptOutput:
    case OptKeep:
        return "a folder";
    case OptMinSize:
    case OptMaxSize:
        return "a size";
    case OptExclude:
        return "a glob";
    }
    return "a value";
}

// The message for a long option getopt_long refused: `arg` is the argument as given.
QString longOptionFault(const QByteArray &arg)
{
    // getopt_long says only that it refused the argument, so its matching by beginnings is done
    // again here to find out why. The leading "--" is cut off, and the name ends at the first '=':
    // "--dup=3" gives the name "dup".
    const QByteArray given = arg.mid(2);
    const qsizetype eq = given.indexOf('=');
    const QByteArray name = eq < 0 ? given : given.left(eq);
    // A full name is kept apart from the beginnings, because it wins over them: "link" begins both
    // --link and --link-any-attributes but means the first.
    QStringList matches;
    const struct option *exact = nullptr;
    for (const struct option *o = LongOptions; o->name; ++o) {
        const QByteArray n(o->name);
        if (n == name)
            exact = o;
        if (n.startsWith(name))
            matches.append(QStringLiteral("--") + QString::fromLatin1(n));
    }
    const QString shown = ShownText(LosslessText(arg));
    // For "--st" the matches are --stdin and --stdin0 and no name is exact, so both are listed.
    // The two texts go into one arg call, so that a '%2' in the name given is not itself filled
    // in.
    if (!exact && matches.size() > 1)
        return QStringLiteral("option '--%1' is ambiguous: it begins %2")
            .arg(ShownText(LosslessText(name)), matches.join(QStringLiteral(", ")));
    // A known option is refused when it was given a value it does not take: "--dup=3" has the
    // single match --duplicates, which is named in full.
    if (exact || matches.size() == 1) {
        if (eq >= 0)
            return QStringLiteral("option %1 takes no value").arg(exact ? QStringLiteral("--") + QLatin1String(exact->name)
                                                                        : matches.first());
    }
    return QStringLiteral("unknown option '%1'").arg(shown);
}

// The long name of an option's code.
QString longName(int code)
{
    // Finds long codes only: the table has OptOutput and not 'o', so a caller with a short
    // option's letter must map it first. An unknown code gives an empty text.
    for (const struct option *o = LongOptions; o->name; ++o)
        if (o->val == code)
            return QStringLiteral("--") + QLatin1String(o->name);
    return QString();
}

} // namespace

// Reads digits with an optional unit in either case: "10K", "10KB" and "10kib" are all 10240,
// "10B" and "10" are 10. A sign, a fraction, a space or an empty text is refused. On false, bytes
// is left as it was.
bool ParseSize(const QString &text, qint64 &bytes)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)(?:([KMGT])(?:I?B)?|B)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const qulonglong count = m.captured(1).toULongLong(&ok);
    // More digits than 64 bits can hold clear ok; the second test keeps the count within the
    // signed type of the result.
    if (!ok || count > qulonglong(std::numeric_limits<qint64>::max()))
        return false;
    int shift = 0;
    // The second group is empty for plain bytes and for a lone "B". Otherwise the place in "KMGT"
    // gives the power of 1024: K is 10 * (1 + 0) = 10 bits, T is 10 * (1 + 3) = 40.
    if (m.capturedLength(2) > 0)
        shift = 10 * (1 + int(QStringLiteral("KMGT").indexOf(m.captured(2).toUpper())));
    // Tested before the shift, as a shifted value that overflowed could look valid. For T the
    // largest count is 8388607; 8388608T would be 2 to the power of 63, one more than qint64
    // holds.
    if (shift > 0 && count > (qulonglong(std::numeric_limits<qint64>::max()) >> shift))
        return false;
    bytes = qint64(count << shift);
    return true;
}

// Tries a folder first, then a single file, and a spec list last, so an existing name is taken
// literally even when it holds a wildcard. With specLists false, a text that names nothing is
// refused without being tried as a spec list. The target is of use only when the result is true.
bool TargetFor(const QString &arg, bool specLists, bool noSubfolders, SearchTarget &target, QString &error)
{
    // Starts from an empty target, so that nothing of an earlier use of the same object stays in
    // it.
    target = SearchTarget();
    // 1 searches the sub-folders too, 0 the target's own folder only; a single file sets it to 0
    // below whatever the option says.
    target.itemData = noSubfolders ? 0 : 1;
    // The system calls get the bytes of the name and not its display text, so a name that is not
    // valid UTF-8 is still found.
    const QByteArray bytes = LosslessBytes(arg);
    struct stat st;
    // stat follows links, so a link counts as what it leads to, and one that leads nowhere counts
    // as not existing.
    const bool exists = !bytes.isEmpty() && ::stat(bytes.constData(), &st) == 0;
    // (A path beyond PATH_MAX has no status by its whole path: IsFolderText finds such a folder.)
    if ((exists && S_ISDIR(st.st_mode)) || (!exists && IsFolderText(arg)))
        return TargetLineFor(arg, target.text, error);
    if (exists && S_ISREG(st.st_mode)) {
        // A file alone: by its real path when it was named through a link, so that it is the
        // very name a folder target reaches (one file, one entry).
        QString path = AbsolutePathText(arg);
        struct stat link;
        // Only a link in the last part of the path brings realpath in. When that fails, the
        // absolute path of the link itself stays in use.
        if (::lstat(bytes.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char *real = ::realpath(bytes.constData(), nullptr)) {
                path = LosslessText(QByteArrayView(real));
                // With a null second argument realpath allocates its result with malloc, so it has
                // to be freed here, after its text was copied.
                std::free(real);
            }
        }
        const QString name = NamePart(path);
        // The target needs both a folder to search and a name to look for in it.
        if (name.isEmpty() || FolderPart(path).isEmpty()) {
            error = QStringLiteral("not a regular file or folder: '%1'").arg(ShownText(arg));
            return false;
        }
        target.text = path;
        target.itemData = 0;
        // The appended NUL ends the name and counts in the array's size, unlike the terminator a
        // QByteArray keeps behind its data.
        target.files = LosslessBytes(name) + '\0';
        return true;
    }
    if (specLists && !exists) {
        if (TargetLineFor(arg, target.text, error))
            return true;
        // The plain "no such folder" gives way to the wider message below, since the argument
        // could have been meant as a file as well.
        if (!error.startsWith(QLatin1String("no such folder")))
            return false; // a spec list's own fault
    }
    // What exists and still comes here is neither folder nor regular file, such as a device, a
    // pipe or a socket.
    error = exists ? QStringLiteral("not a regular file or folder: '%1'").arg(ShownText(arg))
                   : QStringLiteral("no such file or folder: '%1'").arg(ShownText(arg));
    return false;
}

// Fills o on top of the values it comes with, so the caller passes a fresh one. On false, o may be
// partly filled and error says why. With help or version set, it returns true before the
// combinations are checked and before output, form, action and analyses are settled.
bool ParseScanArguments(const QStringList &args, ScanOptions &o, QString &error)
{
    // The arguments as the bytes they were given: getopt_long reads them as C strings.
    std::vector<QByteArray> bytes;
    // One more than args, for the program name that getopt_long expects in the first place and
    // skips.
    bytes.reserve(size_t(args.size()) + 1);
    bytes.push_back(QByteArrayLiteral("twinfold-scan"));
    for (const QString &a : args)
        bytes.push_back(LosslessBytes(a));
    // These pointers lead into the arrays of bytes, so bytes must be complete before this loop and
    // stay unchanged while getopt_long runs.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // The closing null pointer that an argument vector has; argc does not count it.
    argv.push_back(nullptr);
    const int argc = int(bytes.size());

    bool anyAnalysis = false;
    // Begins with nothing chosen so that -d, -z and -s add up. Without any of them it is not used,
    // and a default RunOptions takes its place at the end.
    RunOptions chosen{false, false, false};
    // Kept in locals until the last argument is read, so that the checks do not depend on the
    // order in which the options were given.
    bool lf = false, crlf = false, null = false, trash = false, link = false, reflink = false, stdinLines = false,
         stdin0 = false, csv = false, jsonDoc = false, jsonLines = false;
    // Counts the --keep-newest, --keep-oldest and --keep-first options as given, as o.policy holds
    // just the last one and could not show a conflict.
    int policies = 0;
    // Always gives false, so that a case can set the message and leave in one return statement.
    const auto needsValue = [&](int code, const char *given) {
        error = QStringLiteral("option %1 needs %2").arg(QLatin1String(given), QLatin1String(valueName(code)));
        return false;
    };
    // getopt_long keeps its place in globals: 0 starts it afresh (and reads the environment's
    // POSIXLY_CORRECT again, which the '-' of the short options overrides).
    optind = 0;
    // Keeps getopt_long from writing messages of its own to standard error; the caller gets them
    // in error instead.
    opterr = 0;
    for (;;) {
        // Gives 1 for an argument that is no option, a letter or a long code for an option, ':'
        // for a missing value, '?' for a refused option and -1 at the end or at "--". As the
        // leading '-' of the short options keeps it from reordering argv, the indexes of argv and
        // bytes stay the same.
        const int c = ::getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
        if (c == -1)
            break;
        // The argument getopt_long has just read (for a long option, and for a target).
        const QByteArray current = optind - 1 >= 1 && optind - 1 < argc ? bytes[size_t(optind - 1)] : QByteArray();
        switch (c) {
        case 1: // a target
            o.targetArgs.append(LosslessText(QByteArrayView(optarg)));
            break;
        case ':': {
            // A value missing at the end of the arguments: named as it was given.
            const bool isLong = current.startsWith("--");
            // A shortened long option is named in full: "--out" at the end gives "option --output
            // needs a folder".
            const QByteArray given = isLong ? longName(optopt).toLatin1() : QByteArray("-") + char(optopt);
            return needsValue(optopt, given.constData());
        }
        case '?':
            // For a long option, optopt is 0 when the name is unknown or ambiguous, and the
            // option's code when it was given a value it does not take. Anything else is the
            // letter of an unknown short option.
            if (optopt == 0 || optopt >= 256) {
                error = longOptionFault(current);
            } else {
                const char letter[] = {'-', char(optopt), '\0'};
                error = QStringLiteral("unknown option '%1'").arg(ShownText(LosslessText(QByteArrayView(letter))));
            }
            return false;
        case 'o':
        case OptOutput:
        case OptKeep: {
            const QString value = LosslessText(QByteArrayView(optarg));
            // An empty value, as in "--output=", is refused like a missing one. The checks below
            // depend on this, since an empty outputDir means to them that no output folder was
            // given.
            if (value.isEmpty())
                return needsValue(c, c == 'o' && !current.startsWith("--") ? "-o" : qPrintable(longName(c == 'o' ? OptOutput : c)));
            // Keep folders add up, while a second output folder replaces the first.
            if (c == OptKeep)
                o.keepDirs.append(value);
            else
                o.outputDir = value;
            break;
        }
        case OptMinSize:
        case OptMaxSize: {
            const QString value = LosslessText(QByteArrayView(optarg));
            qint64 size = 0;
            // Spaces around the value are allowed, though ParseSize itself takes none. The size
            // goes to a local first, so a refused value does not reach the filter.
            if (!ParseSize(value.trimmed(), size)) {
                error = QStringLiteral("option %1 needs a size (bytes, or with K, M, G or T): '%2'")
                            .arg(longName(c), ShownText(value));
                return false;
            }
            (c == OptMinSize ? o.filter.minSize : o.filter.maxSize) = size;
            break;
        }
        case OptExclude: {
            const QByteArray glob(optarg);
            // The glob stays in bytes and is not turned into text, so it can hold bytes that are
            // not valid UTF-8.
            if (glob.isEmpty())
                return needsValue(c, "--exclude");
            o.filter.excludes.append(glob);
            break;
        }
        case 'd':
        case OptDuplicates:
            chosen.duplicates = anyAnalysis = true;
            break;
        case 'z':
        case OptZeroLength:
            chosen.zeroLength = anyAnalysis = true;
            break;
        case 's':
        case OptSameName:
            chosen.sameName = anyAnalysis = true;
            break;
        case 'n':
        case OptNoSubfolders:
            o.noSubfolders = true;
            break;
        case OptJson:
            jsonDoc = true;
            break;
        case OptJsonLines:
            jsonLines = true;
            break;
        case OptCsv:
            csv = true;
            break;
        case OptLf:
            lf = true;
            break;
        case OptCrlf:
            crlf = true;
            break;
        case '0':
        case OptNull:
            null = true;
            break;
        case OptTrash:
            trash = true;
            break;
        case OptLink:
            link = true;
            break;
        case OptReflink:
            reflink = true;
            break;
        case OptDryRun:
            o.dryRun = true;
            break;
        case OptNoWait:
            o.noWait = true;
            break;
        case OptLinkAnyAttributes:
            o.linkAnyAttributes = true;
            break;
        case OptKeepNewest:
            // The last one given would win here, but more than one is refused after the loop.
            o.policy = KeepPolicy::Newest;
            ++policies;
            break;
        case OptKeepOldest:
            o.policy = KeepPolicy::Oldest;
            ++policies;
            break;
        case OptKeepFirst:
            o.policy = KeepPolicy::FirstTarget;
            ++policies;
            break;
        case OptStdin:
            stdinLines = true;
            break;
        case OptStdin0:
            stdin0 = true;
            break;
        case OptNoHidden:
            o.filter.noHidden = true;
            break;
        case OptCrossMounts:
            o.filter.crossMounts = true;
            break;
        case OptNoCache:
            o.noCache = true;
            break;
        case OptClearCache:
            o.clearCache = true;
            break;
        case 'q':
        case OptQuiet:
            o.quiet = true;
            break;
        case 'v':
        case OptSummary:
            o.summary = true;
            break;
        case 'h':
        case OptHelp:
            o.help = true;
            break;
        case 'V':
        case OptVersion:
            o.version = true;
            break;
        // An option that is in the table but has no case above ends here and is reported as
        // unknown.
        default:
            error = QStringLiteral("unknown option '%1'").arg(ShownText(LosslessText(current)));
            return false;
        }
    }
    // What follows "--": targets only.
    for (int i = optind; i < argc; ++i)
        o.targetArgs.append(LosslessText(bytes[size_t(i)]));
    // Help and version come before the checks, so that "--help --trash --link" still shows the
    // help. A refused option or value has already ended the parsing by now.
    if (o.help || o.version)
        return true;

    // Options that exclude each other.
    const auto clash = [&error](const char *first, const char *second) {
        // Gives false like needsValue, for use in a return statement.
        error = QStringLiteral("options %1 and %2 cannot be used together")
                    .arg(QLatin1String(first), QLatin1String(second));
        return false;
    };
    if (trash && link)
        return clash("--trash", "--link");
    // Trash and link together were refused just above, so at most one of them is set and the
    // choice of the name is clear.
    if (reflink && (trash || link))
        return clash(trash ? "--trash" : "--link", "--reflink");
    if (lf && null)
        return clash("--lf", "--null");
    if (crlf && null)
        return clash("--crlf", "--null");
    if (lf && crlf)
        return clash("--lf", "--crlf");
    if (stdinLines && stdin0)
        return clash("--stdin", "--stdin0");
    {
        // One form for programs at most.
        const char *forms[3];
        int count = 0;
        if (jsonDoc)
            forms[count++] = "--json";
        if (jsonLines)
            forms[count++] = "--json-lines";
        if (csv)
            forms[count++] = "--csv";
        // The names stand in the fixed order of the tests above, not in the order given; of three
        // forms the first two are named.
        if (count > 1)
            return clash(forms[0], forms[1]);
        // forms[0] is filled only when count is at least 1, which the tests here make sure of
        // first.
        if (count == 1 && null)
            return clash("--null", forms[0]);
        // CSV is left out of this clash, as its rows are lines whose ends can be chosen; the JSON
        // forms have no such choice.
        if (count == 1 && !csv && (lf || crlf))
            return clash(lf ? "--lf" : "--crlf", forms[0]);
    }
    o.json = jsonDoc || jsonLines;
    // At most one of the three flags is set by now, so the order of the tests does not matter.
    o.output = jsonDoc ? OutputKind::Json : jsonLines ? OutputKind::JsonLines : csv ? OutputKind::Csv : OutputKind::Lists;
    if (policies > 1) {
        error = QStringLiteral("only one of --keep-newest, --keep-oldest and --keep-first can be given");
        return false;
    }
    const bool acting = trash || link || reflink;
    // Reads --reflink when there is no action at all, so it may be used only where acting is true.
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
    // A limit counts only from 0 up. Equal limits are allowed and leave the files of exactly that
    // size; "--min-size 1K --max-size 1000" is refused, as 1024 is more than 1000.
    if (o.filter.minSize >= 0 && o.filter.maxSize >= 0 && o.filter.minSize > o.filter.maxSize) {
        error = QStringLiteral("option --min-size is larger than --max-size: no file is left");
        return false;
    }
    // These three shape the lists on standard output, so they clash with an output folder and with
    // the actions, which write their own lines there. Without any of them o.form keeps the value
    // it came with.
    if (lf || crlf || null) {
        const char *form = lf ? "--lf" : crlf ? "--crlf" : "--null";
        if (!o.outputDir.isEmpty())
            return clash(form, "--output");
        if (acting)
            return clash(form, actionName);
        // --crlf selects the form of the list files, whose lines end with CR LF.
        o.form = null ? StdoutForm::Null : crlf ? StdoutForm::Lists : StdoutForm::Lf;
    }
    if (acting) {
        o.action = trash ? ScanAction::Trash : link ? ScanAction::Link : ScanAction::Reflink;
        // The actions need the duplicate groups; alone they run only that analysis.
        chosen.duplicates = anyAnalysis = true;
        // The action lines take standard output, so a JSON or CSV result has to go to an output
        // folder.
        if (o.output != OutputKind::Lists && o.outputDir.isEmpty()) {
            const char *form = jsonDoc ? "--json without --output" : jsonLines ? "--json-lines without --output"
                                                                               : "--csv without --output";
            return clash(actionName, form);
        }
    }
    // Comes after the actions have added the duplicate search, so that "--trash" alone runs that
    // one and not the default set.
    o.analyses = anyAnalysis ? chosen : RunOptions{};
    // The paths of -0 are one list's: several would run together with nothing to tell them
    // apart (the zero-length list has no group ends).
    if (null && int(o.analyses.duplicates) + int(o.analyses.zeroLength) + int(o.analyses.sameName) != 1) {
        // A lone "--null" is refused too, as no choice means all three lists; "-0 -d" passes.
        error = QStringLiteral("option --null writes one list: give one of -d, -z and -s");
        return false;
    }
    // -q keeps every message but the faults away, the summary too.
    if (o.quiet)
        o.summary = false;
    // Standard input's paths: at the place of "-", or after the other targets.
    const bool dash = o.targetArgs.contains(QStringLiteral("-"));
    if (stdin0 || stdinLines || dash) {
        // --stdin0 decides the form even when the place is marked by "-"; a "-" alone means one
        // path a line.
        o.stdinPaths = stdin0 ? StdinPaths::Null : StdinPaths::Lines;
        // The added "-" marks the place for whoever walks the targets: "--stdin0 a" becomes "a"
        // and then "-".
        if (!dash)
            o.targetArgs.append(QStringLiteral("-"));
    }
    // Tested after the "-" was added, so --stdin needs no TARGET beside it. Without any target
    // only --clear-cache has something to do.
    if (o.targetArgs.isEmpty() && !o.clearCache) {
        error = QStringLiteral("no target given");
        return false;
    }
    return true;
}

} // namespace tf::cli
