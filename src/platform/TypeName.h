// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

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

// The patterns of a shared-mime-info glob file's text (lines "weight:type:pattern[:flags]",
// "#" for comments) other than "*." and a literal ending: the only ones by which a name can
// get another type than that of what follows its first dot. Where a line leaves it open what
// is pattern and what flags, both readings are given.
QStringList NonPlainGlobPatterns(const QByteArray &globs);
// The same for every glob file of the MIME database, when all it reads are folders whose
// glob files say what their caches hold; nothing when it reads any other source (a folder
// without a cache, or its own built-in types).
std::optional<QStringList> NonPlainPatternsOfDatabase();

} // namespace tf
