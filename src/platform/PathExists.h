// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tf {

// Whether anything stands at exactly this path: a file of any kind, hidden or not, a folder,
// or a symbolic link (dangling ones included; links are not followed). The path is the file
// system's bytes; one longer than PATH_MAX is looked up folder by folder. The QString form
// encodes its argument with QFile::encodeName.
bool PathExists(const QByteArray &path);
bool PathExists(const QString &path);

} // namespace tf
