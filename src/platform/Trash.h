// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tf {

// What a file operation of the shell reports: its result (0 when it succeeded) and whether the
// user or the shell stopped part of the work.
struct ShellResult
{
    int code = 0;
    bool aborted = false;
};

// Result codes of the shell's file operations.
inline constexpr int ShellOk = 0;
inline constexpr int ShellFileNotMoved = 1; // a file could not be moved; an error dialog named it

// The shell's delete operation: moves every listed file to the freedesktop.org trash, in one
// operation. It first asks the user (a Yes/No question naming the file, or the number of files);
// No moves nothing, sets `aborted` and gives code 0. Long lists show a progress dialog whose
// Cancel stops the operation after the file in hand (`aborted` set, code 0). A file that cannot
// be moved stops the operation with an error dialog naming it and the reason, and a non-zero
// code. Only regular files and symbolic links are moved, each by exactly the path given; a link
// is moved itself, never its target. An empty list asks nothing and moves nothing (code 0).
// Paths are the files' exact bytes; the QStringList form encodes each with QFile::encodeName.
ShellResult DeleteToTrash(const QList<QByteArray> &paths);
ShellResult DeleteToTrash(const QStringList &paths);

} // namespace tf
