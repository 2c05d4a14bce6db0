// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tf {

// Whether anything stands at exactly this path: a file of any kind, hidden or not, a folder,
// or a symbolic link (dangling ones included; links are not followed). The path is the file
// system's bytes; one longer than PATH_MAX is looked up folder by folder. The QString form
// encodes its argument with QFile::encodeName. With `lastWrite`, the same look gives the
// last-write time of what stands there (100 ns since 1601).
bool PathExists(const QByteArray &path, qint64 *lastWrite = nullptr);
bool PathExists(const QString &path);

} // namespace tf
