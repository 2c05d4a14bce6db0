// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
// operation. Each file's record in the trash's info/ folder is written completely (created
// exclusively, written, flushed, closed and checked) before the file is moved; when anything
// fails, the record is removed again and the file stays where it was. A file goes to the home
// trash ($XDG_DATA_HOME/Trash) when it lies on the home trash's file system, and otherwise to
// the trash at the top folder of its own file system ($topdir/.Trash/$uid when $topdir/.Trash
// is a real folder with the sticky bit, else $topdir/.Trash-$uid); it is never copied. The top
// folder is found from the file's own folder through "..", never by following its path. Every
// trash folder, its files/ and info/ parts, and the folder holding the home trash must belong
// to this user and be writable by nobody else (the trash folders and parts are no links):
// otherwise the file stays and the error says why. When the trash of the file's own file
// system is used because the home trash cannot take the file (it lies on another file system or
// mount, is read-only there, or cannot be used) and that trash fails too, the error says so of
// the home trash as well, by its path ("Your trash folder '…/Trash' is on a read-only mount."),
// since that is the trash the user knows. A name
// the trash holds already gets a numbered one ("a.2.txt"). It first asks the user (a Yes/No question naming the file, or the number of files);
// No moves nothing, sets `aborted` and gives code 0. Long lists show a progress dialog whose
// Cancel stops the operation after the file in hand (`aborted` set, code 0). A file that cannot
// be moved stops the operation with an error dialog naming it and the reason, and a non-zero
// code. Only regular files and symbolic links are moved, each by exactly the path given; a link
// is moved itself, never its target. An empty list asks nothing and moves nothing (code 0).
// Paths are the files' exact bytes; the QStringList form encodes each with QFile::encodeName.
ShellResult DeleteToTrash(const QList<QByteArray> &paths);
ShellResult DeleteToTrash(const QStringList &paths);

// One file of that operation, without asking and without a dialog, for a front end that has
// decided already (twinfold-scan): moves the file at `path` (its exact bytes) to the trash in
// the same way and with the same checks. Gives an empty text when the file was moved, else the
// reason it was not, and the file stays where it was.
QString MoveToTrash(const QByteArray &path);

// The same for the file `name` of a folder the caller holds open (`folderFd`), whose whole
// path is `path` (written in the trash record): the file is reached through that folder only,
// never through the path. `lastCheck`, when given, runs right before the file is moved (after
// its record is written); a text it gives is the reason the file is not moved, and the record
// is removed again.
QString MoveToTrashAt(int folderFd, const QByteArray &name, const QByteArray &path,
                      const std::function<QString()> &lastCheck = {});

// The home trash folder: $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/Trash; empty when neither is known.
QByteArray HomeTrashFolder();

// Fault injection for tests. Trash folders are named by their path (such as
// "$XDG_DATA_HOME/Trash" or "$topdir/.Trash-0"), matched exactly.
namespace TrashFaults {
// Writing a trash record stops after `bytes` bytes and fails with `error` (ENOSPC: a full disk).
void failInfoWrite(qint64 bytes, int error);
// Creating records in the trash folder `trash` fails with `error` (EROFS: info/ not writable).
void failInfoCreate(const QByteArray &trash, int error);
// Moving a file into the trash folder `trash` fails with `error` (EXDEV: the file lies on
// another file system; EACCES: files/ not writable).
void failMove(const QByteArray &trash, int error);
// `folder` counts as the top folder of the file system of every file below it.
void setTopFolder(const QByteArray &folder);
// Runs just before a file is checked again and moved (after its record is written).
void beforeMove(void (*hook)(const QByteArray &path));
void clear();
} // namespace TrashFaults

} // namespace tf
