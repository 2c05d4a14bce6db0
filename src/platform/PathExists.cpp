// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathExists.h"

#include <QFile>

#include <sys/stat.h>

namespace tf {

bool PathExists(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return false;
    struct stat st;
    return ::lstat(name.constData(), &st) == 0;
}

} // namespace tf
