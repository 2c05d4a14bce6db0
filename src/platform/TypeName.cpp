// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TypeName.h"

#include "platform/PathExists.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace tf {

QString FileTypeName(const QString &path)
{
    if (!PathExists(path))
        return QString();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension.isEmpty())
        return QStringLiteral("File");
    return extension.toUpper() + QStringLiteral(" File");
}

} // namespace tf
