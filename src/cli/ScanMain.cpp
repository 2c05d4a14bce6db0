// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan: Twinfold's search from the command line. It runs the main window's run
// sequence over its targets through the same engine and writes the lists in the same formats.
#include "cli/ScanCommand.h"
#include "platform/LosslessText.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("twinfold-scan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TWINFOLD_VERSION));
    // The arguments as their bytes: a folder's name need not be UTF-8.
    const int status = tf::cli::RunScanCommand(tf::LosslessArguments(argc, argv));
    // Everything is written: leave without taking the table down record by record.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
