// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/RunSequence.h"
#include "targets/SearchTarget.h"

#include <QString>
#include <QStringList>

namespace tf::cli {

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
};

// Parses the arguments (without the program name). On bad usage gives false with a one-line
// message naming the fault.
bool ParseScanArguments(const QStringList &args, ScanOptions &options, QString &error);

// The target line a TARGET argument stands for: a folder that exists means that folder with
// "*.*"; anything else is taken as a target line (folder, '/', spec list). Gives false with a
// message when the spec list is empty.
bool TargetLineFor(const QString &arg, QString &line, QString &error);

QString UsageText();

} // namespace tf::cli
