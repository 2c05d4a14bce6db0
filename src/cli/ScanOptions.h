// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/KeepRules.h"
#include "run/RunSequence.h"
#include "run/SearchTarget.h"
#include "run/WalkFilter.h"

#include <QString>
#include <QStringList>

namespace tf::cli {

// What twinfold-scan does with the duplicate groups it found.
enum class ScanAction {
    None,  // only list them
    Trash, // move every file but the kept ones to the trash
    Link,  // replace every file but the kept one with a hard link to it
    Reflink, // make every file but the kept ones share a kept file's storage (copy-on-write)
};

// How the lists are written to standard output.
enum class StdoutForm {
    Lists, // the list files' format, CR LF (--crlf)
    Lf,    // the same with LF line ends (the default)
    Null,  // the paths alone, each ended by NUL, a group by a second NUL
};

// What the run writes: the lists, or one of the forms for programs.
enum class OutputKind {
    Lists,
    Json,      // --json: one document
    JsonLines, // --json-lines: one object a line, each group as it is found
    Csv,       // --csv: one row per file
};

// How paths are read from standard input.
enum class StdinPaths {
    None,
    Lines, // --stdin, or '-': one path a line
    Null,  // --stdin0: each path ended by NUL
};

// What the command line asks for.
struct ScanOptions
{
    RunOptions analyses;       // none given: all three
    bool noSubfolders = false; // -n
    QString outputDir;         // -o DIR; empty: standard output
    bool json = false;           // --json or --json-lines
    OutputKind output = OutputKind::Lists;
    bool quiet = false;
    bool summary = false;        // --summary, -v (never with -q)
    bool help = false;
    bool version = false;
    QStringList targetArgs;    // as given; "-" is the place of the paths of standard input
    StdinPaths stdinPaths = StdinPaths::None;
    QStringList keepDirs;      // --keep DIR, as given, in order
    ScanAction action = ScanAction::None;
    KeepPolicy policy = KeepPolicy::Newest;
    bool dryRun = false;
    bool noWait = false;            // --no-wait: refuse to act while another run acts
    bool linkAnyAttributes = false; // --link-any-attributes
    StdoutForm form = StdoutForm::Lf;
    WalkFilter filter;         // --min-size, --max-size, --exclude, --no-hidden, --cross-mounts
    bool noCache = false;      // --no-cache
    bool clearCache = false;   // --clear-cache
};

// Parses the arguments (without the program name; each the LosslessText of its bytes, which the
// folders, the output folder, the globs and the targets keep), as getopt_long(3) parses the
// argument bytes: a long option by any unique beginning of its name ("--dup"), its value as
// "--opt=VALUE" or "--opt VALUE", short options joined ("-dzq", "-oDIR"), options anywhere
// among the targets, "--" ending the options; "-" is a target (standard input). On bad usage
// gives false with a one-line message naming the fault.
bool ParseScanArguments(const QStringList &args, ScanOptions &options, QString &error);

// A SIZE of --min-size and --max-size: a count of bytes, or one with a suffix K, M, G or T
// (either case, 1024-based; "KB", "KiB" and the like too; "B" alone is bytes). False for
// anything else, or a size beyond 2^63 - 1.
bool ParseSize(const QString &text, qint64 &bytes);

// The target line a TARGET argument stands for: a folder that exists means that folder with
// "*.*"; an existing folder, '/' and a last part that holds a wildcard ('*', '?') or a ';' is
// that folder with that spec list. Anything else gives false with "no such folder: 'ARG'"; a
// spec list of nothing but ';' and blanks gives false with a message too. The argument and the
// line are lossless texts (platform/LosslessText.h): the folder is looked at by its exact bytes.
bool TargetLineFor(const QString &arg, QString &line, QString &error);

// The target a TARGET (or a path of standard input, `specLists` false) stands for: a folder
// (with sub-folders unless `noSubfolders`); a regular file, or a link to one, which means that
// file alone (a link is taken as the file it names, by its real path); with `specLists`, a
// folder with a spec list as TargetLineFor says. A file target names its folder and the file's
// exact name (SearchTarget::files). Anything else gives false with "no such file or folder:
// 'ARG'", "not a regular file or folder: 'ARG'" or the spec list's message.
bool TargetFor(const QString &arg, bool specLists, bool noSubfolders, SearchTarget &target, QString &error);

QString UsageText();

} // namespace tf::cli
