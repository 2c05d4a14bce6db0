// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tf {

// The frame every list file shares: the header line, an empty line, the body (lines that end
// in CR LF already), an empty line and the footer "Twinfold - End Of List". Every line ends in
// CR LF; texts are written in UTF-8, the file-name encoding.
QByteArray ListFileText(const QString &header, const QByteArray &body);
// One line of a list file's body.
void AppendListLine(QByteArray &body, const QString &text);
// One line of a list file's body that names a path: `prefix` (plain text such as a TAB), then
// the path's exact bytes.
void AppendListPath(QByteArray &body, const QByteArray &prefix, const QByteArray &path);

// How writing a list file ended.
enum class ListFileResult {
    Written,    // the whole text is in the file
    NotCreated, // the file could not be created or opened for writing; nothing was written
    NotWritten, // the file was opened but not all of the text reached it (a full disk)
};

// Writes a list file: creates the file or empties an existing one, writes the bytes and closes
// it. A failure while writing still closes the file, which may then be incomplete.
ListFileResult WriteListFile(const QString &fileName, const QByteArray &bytes);

// The Save command of the three results windows: asks for a file name through the Save dialog
// (title, text files first, ".TXT" added to a name typed without an extension, a question
// before an existing file is replaced, `lastName` offered and then remembered), writes `text()`
// to it, offers Retry and Cancel when the file cannot be created ("Unable to create file"), and
// says so when the list could not be written whole. `busy(true)` and `busy(false)` frame the
// writing (the window shows the hourglass). Gives true when the whole list was written.
bool SaveListAs(const QString &title, QString &lastName, const std::function<QByteArray()> &text,
                const std::function<void(bool)> &busy = {});

} // namespace tf
