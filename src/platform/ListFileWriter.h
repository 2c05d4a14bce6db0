// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

// How writing a list file ended.
enum class ListFileResult {
    Written,    // the whole text is in the file
    NotCreated, // the file could not be created or opened for writing; nothing was written
    NotWritten, // the file was opened but not all of the text reached it (a full disk)
};

// Writes a list file: creates the file or empties an existing one, writes the bytes and closes
// it. A failure while writing still closes the file, which may then be incomplete.
ListFileResult WriteListFile(const QString &fileName, const QByteArray &bytes);

} // namespace tf
