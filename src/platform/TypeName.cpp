// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TypeName.h"

#include "platform/PathExists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <future>
#include <memory>

namespace tf {

namespace {

// The type name of a name, from the MIME database.
QString lookUp(const QString &name)
{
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

bool isPlainEnding(const QString &pattern)
{
    if (!pattern.startsWith(QLatin1String("*.")))
        return false;
    for (qsizetype i = 2; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('*') || pattern[i] == QLatin1Char('?') || pattern[i] == QLatin1Char('['))
            return false;
    return true;
}

// The non-plain patterns of every type the database knows, asked of each type (which makes the
// database read and keep every type's whole description).
QStringList nonPlainPatternsOfEveryType()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes())
        for (const QString &pattern : type.globPatterns())
            if (!isPlainEnding(pattern))
                patterns.append(pattern);
    return patterns;
}

// Most of the database's patterns are "*." and a literal ending: for a name that no other
// pattern can match, the type depends only on what follows the name's first dot, so it is
// looked up once per such ending and kept. Names that another pattern ("makefile", "readme*",
// "*~", "*.so.[0-9]*", ...) may match are looked up by their whole name (and kept too). The
// other patterns come from the database's glob files where it reads those, else from its types.
class TypeNames
{
public:
    TypeNames()
    {
        QStringList others;
        const std::optional<QStringList> fromGlobFiles = NonPlainPatternsOfDatabase();
        const QStringList patterns = fromGlobFiles ? *fromGlobFiles : nonPlainPatternsOfEveryType();
        for (const QString &pattern : patterns)
            others.append(QRegularExpression::wildcardToRegularExpression(pattern));
        // Matched without regard to case: a superset of the names these patterns give a type.
        m_others.setPattern(others.join(QLatin1Char('|')));
        m_others.setPatternOptions(QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        if (others.isEmpty() || !m_others.isValid())
            m_others = QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption);
        m_others.optimize();
    }

    QString of(const QString &name)
    {
        const bool byEnding = !m_others.match(name).hasMatch();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString key = byEnding ? (dot < 0 ? QString() : name.mid(dot)) : name;
        QHash<QString, QString> &kept = byEnding ? m_byEnding : m_byName;
        const auto at = kept.constFind(key);
        if (at != kept.constEnd())
            return *at;
        // The ending stands for every name that has it: a name of the ending alone, behind a
        // stand-in for whatever came before its first dot.
        const QString type = lookUp(byEnding ? QStringLiteral("x") + key : name);
        kept.insert(key, type);
        return type;
    }

private:
    QRegularExpression m_others;
    QHash<QString, QString> m_byEnding;
    QHash<QString, QString> m_byName;
};

} // namespace

// The database's patterns, read on a thread of their own once asked for ahead (QMimeDatabase is
// thread-safe); the kept names are used on the engine's one thread only, once the reading is done.
// A read still going on is waited for before the application and the database go away.
namespace {

struct ReadAhead {
    std::shared_future<std::shared_ptr<TypeNames>> names;
    ~ReadAhead() { waitForIt(); }
    void waitForIt() const
    {
        if (names.valid())
            names.wait();
    }
};

ReadAhead &readAhead()
{
    // The database's own data is made first, so that it is destroyed after this.
    [[maybe_unused]] const QMimeDatabase database;
    static ReadAhead ahead;
    return ahead;
}

} // namespace

QStringList NonPlainGlobPatterns(const QByteArray &globs)
{
    QStringList patterns;
    qsizetype start = 0;
    while (start < globs.size()) {
        qsizetype end = globs.indexOf('\n', start);
        if (end < 0)
            end = globs.size();
        const QByteArray line = globs.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // weight, type, then the pattern and perhaps flags
        const qsizetype afterWeight = line.indexOf(':');
        const qsizetype afterType = afterWeight < 0 ? -1 : line.indexOf(':', afterWeight + 1);
        if (afterType < 0)
            continue;
        const QString rest = QString::fromUtf8(line.mid(afterType + 1));
        QStringList readings{rest};
        if (const qsizetype colon = rest.lastIndexOf(QLatin1Char(':')); colon >= 0)
            readings.append(rest.left(colon));
        for (const QString &pattern : std::as_const(readings))
            if (!pattern.isEmpty() && !isPlainEnding(pattern))
                patterns.append(pattern);
    }
    return patterns;
}

std::optional<QStringList> NonPlainPatternsOfDatabase()
{
    // The database reads each "mime" folder of the data folders by its cache when it has one
    // (else by its description files), and its own built-in types when no folder holds the
    // shared types' description; the glob files speak for the caches.
    if (!qEnvironmentVariableIsEmpty("QT_NO_MIME_CACHE"))
        return std::nullopt;
    const QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
    bool sharedTypes = false;
    QStringList patterns;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (!QFileInfo::exists(dir.filePath(QStringLiteral("mime.cache"))))
            return std::nullopt;
        QFile globs(dir.filePath(QStringLiteral("globs2")));
        if (!globs.open(QIODevice::ReadOnly))
            return std::nullopt;
        patterns += NonPlainGlobPatterns(globs.readAll());
        sharedTypes = sharedTypes || QFileInfo::exists(dir.filePath(QStringLiteral("packages/freedesktop.org.xml")));
    }
    if (!sharedTypes)
        return std::nullopt;
    patterns.removeDuplicates();
    return patterns;
}

void PrepareTypeNames()
{
    ReadAhead &ahead = readAhead();
    if (ahead.names.valid())
        return;
    if (QCoreApplication::instance())
        qAddPostRoutine([] { readAhead().waitForIt(); });
    ahead.names = std::async(std::launch::async, [] { return std::make_shared<TypeNames>(); }).share();
}

QString TypeNameOfName(const QString &name)
{
    ReadAhead &ahead = readAhead();
    if (!ahead.names.valid())
        ahead.names = std::async(std::launch::deferred, [] { return std::make_shared<TypeNames>(); }).share();
    return ahead.names.get()->of(name);
}

QString FileTypeName(const QByteArray &path)
{
    if (!PathExists(path))
        return QString();
    // Only the name is looked at, never the file (a lookup by path would follow links and
    // give folders their own type); its display form serves, as the patterns are text.
    return TypeNameOfName(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)));
}

QString FileTypeName(const QString &path)
{
    return FileTypeName(QFile::encodeName(path));
}

} // namespace tf
