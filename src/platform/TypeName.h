// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

// The type name the shell shows for a file: the comment of its MIME type found by name; for
// names of no known type, the extension in upper case followed by " File", or "File" for a name
// without an extension. Empty when nothing stands at the path. The path is the file system's
// bytes (the name's display form is what is matched); the QString form encodes its argument.
QString FileTypeName(const QByteArray &path);
QString FileTypeName(const QString &path);
// The same for a file name (its display form) without looking at the file; each name's type is
// looked up once and kept (names that only the database's "*.ending" patterns can match share
// the lookup of their ending).
QString TypeNameOfName(const QString &name);
// Starts reading the MIME database for TypeNameOfName on a thread of its own, so that the first
// type name a window shows need not wait for it (a one-time read of some tens of milliseconds).
// Calling it again, or after a type name was asked for, does nothing.
void PrepareTypeNames();

} // namespace tf
