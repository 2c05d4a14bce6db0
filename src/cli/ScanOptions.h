// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/KeepRules.h"
#include "run/RunSequence.h"
#include "run/SearchTarget.h"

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
    Lists, // the list files' format, CR LF
    Lf,    // the same with LF line ends
    Null,  // the paths alone, each ended by NUL, a group by a second NUL
};

// What the command line asks for.
struct ScanOptions
{
    RunOptions analyses;       // none given: all three
    bool noSubfolders = false; // -n
    QString outputDir;         // -o DIR; empty: standard output
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    QStringList targetArgs;    // as given
    QStringList keepDirs;      // --keep DIR, as given, in order
    ScanAction action = ScanAction::None;
    KeepPolicy policy = KeepPolicy::Newest;
    bool dryRun = false;
    bool noWait = false;            // --no-wait: refuse to act while another run acts
    bool linkAnyAttributes = false; // --link-any-attributes
    StdoutForm form = StdoutForm::Lists;
    bool noCache = false;      // --no-cache
    bool clearCache = false;   // --clear-cache
};

// Parses the arguments (without the program name; each the LosslessText of its bytes, which the
// folders, the output folder and the targets keep). On bad usage gives false with a one-line
// message naming the fault.
bool ParseScanArguments(const QStringList &args, ScanOptions &options, QString &error);

// The target line a TARGET argument stands for: a folder that exists means that folder with
// "*.*"; an existing folder, '/' and a last part that holds a wildcard ('*', '?') or a ';' is
// that folder with that spec list. Anything else gives false with "no such folder: 'ARG'"; a
// spec list of nothing but ';' and blanks gives false with a message too. The argument and the
// line are lossless texts (platform/LosslessText.h): the folder is looked at by its exact bytes.
bool TargetLineFor(const QString &arg, QString &line, QString &error);

QString UsageText();

} // namespace tf::cli
