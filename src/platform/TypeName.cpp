// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TypeName.h"

#include "platform/PathExists.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

namespace tf {

QString FileTypeName(const QByteArray &path)
{
    if (!PathExists(path))
        return QString();
    // Only the name is looked at, never the file (a lookup by path would follow links and
    // give folders their own type); its display form serves, as the patterns are text.
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
    const QMimeType type = types.isEmpty() ? QMimeType() : types.constFirst();
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension.isEmpty())
        return QStringLiteral("File");
    return extension.toUpper() + QStringLiteral(" File");
}

QString FileTypeName(const QString &path)
{
    return FileTypeName(QFile::encodeName(path));
}

} // namespace tf
