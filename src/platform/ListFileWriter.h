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
// One line of a list file's body: the text as it is (a line that names a path goes through
// AppendListPath instead).
void AppendListLine(QByteArray &body, const QString &text);
// One line of a list file's body that names a path: `prefix` (plain text such as a TAB), then
// ListPathField(path), then CR LF.
void AppendListPath(QByteArray &body, const QByteArray &prefix, const QByteArray &path);

// How a path is written in a list line. A path that holds a control byte (below 0x20, or DEL
// 0x7F) or that begins with "$'" is written in the shell's ANSI-C quoted form, as bash reads
// it: "$'", the path with \\ for a backslash, \' for a quote, \r \n \t for CR, LF and TAB and
// \xHH (two upper-case hex digits) for every other control byte, all other bytes as they are
// (also bytes of 0x80 and above that are not UTF-8), then "'". Such a field holds no control
// byte. Every other path is its exact bytes.
QByteArray ListPathField(const QByteArray &path);
// The path a field of a list line names: the exact bytes ListPathField was given. A plain
// field is itself; a quoted one is decoded (bash's other escapes \a \b \e \E \f \v \" \? and
// one- or two-digit \xH are read too). *ok (when given) is false for a field that no path
// gives: a quoted field that is cut short or holds an unknown escape, a bare quote or a control
// byte, or a plain field that holds a control byte or begins with "$'". The result is then the
// best reading (the bytes as far as they could be read).
QByteArray UnquoteListPath(const QByteArray &field, bool *ok = nullptr);

// How writing a list file ended.
enum class ListFileResult {
    Written,    // the whole text is in the file
    NotCreated, // the file could not be created or opened for writing; nothing was written
    NotWritten, // the file was opened but not all of the text reached it (a full disk)
};

// Writes a list file. The name (a lossless text, platform/LosslessText.h: its exact bytes) is
// taken as the file it finally names (links followed, as the shell's ">" follows them; a link
// itself is never replaced):
// - a regular file, or a name that does not exist yet: the bytes go to a new file in the same
//   folder, which is flushed to the disk and then renamed over the name. Any failure removes
//   the new file and leaves an existing one as it was (NotCreated when the new file cannot be
//   made or put in place, NotWritten when the bytes do not all reach it). A replaced file keeps
//   its permission bits (and, for root, its owner); a new one gets 0666 less the umask. Other
//   hard links to a replaced file keep the old contents.
// - a character device (/dev/null, a terminal) or a FIFO: written in place, never renamed or
//   removed. A FIFO that no one reads is refused (NotCreated) rather than waited for. A failure
//   while writing (/dev/full) is NotWritten.
// - anything else (a folder, a block device, a socket, a link that names nothing): NotCreated,
//   and nothing is changed.
ListFileResult WriteListFile(const QString &fileName, const QByteArray &bytes);
// The same for a text made as it is written: `produce` hands its bytes to the sink piece by
// piece (the sink gives false once a write has failed, and the producer may stop then) and
// gives false to give up; the file is then treated as one that was not written whole.
using ListFileSink = std::function<bool(const QByteArray &)>;
using ListFileProducer = std::function<bool(const ListFileSink &)>;
ListFileResult WriteListFile(const QString &fileName, const ListFileProducer &produce);

// The test seam of WriteListFile: after `bytes` more bytes have been written, every write fails
// as on a full disk (ENOSPC). A negative count (the default) turns the fault off.
namespace ListFileFaults {
void failWritesAfter(qint64 bytes);
void clear();
} // namespace ListFileFaults

// The Save command of the three results windows: asks for a file name through the Save dialog
// (title, text files first, ".txt" added to a name typed without an extension, a question
// before an existing file is replaced), writes `text()` to it, offers Retry and Cancel when the
// file cannot be created ("Unable to create file"), and says so when the list could not be
// written whole. `busy(true)` and `busy(false)` frame the writing (the window shows the
// hourglass). Gives true when the whole list was written.
// The dialog offers `lastName`, the window's last choice, and remembers the new one there; a
// window that has none yet offers `suggestedName` ("Duplicate Files.txt") in the folder a list
// was last saved in (ListFolderToOffer). Once a list is written whole, its folder is remembered
// in the settings for every window and the next start.
bool SaveListAs(const QString &title, const QString &suggestedName, QString &lastName,
                const std::function<QByteArray()> &text, const std::function<void(bool)> &busy = {});
// The folder a Save dialog opens in when the window has saved nothing yet: the folder a list
// was last saved in while it is still a folder, else the home folder.
QString ListFolderToOffer();

} // namespace tf
