// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroRows.h"

#include "run/Paths.h"
#include "platform/PathExists.h"
#include "platform/TypeName.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

// Turns recorded paths into entries of the zero-length list, and entries into the text cells of
// its rows. One look at a path both settles whether something stands there and brings its dates;
// an empty path, or one with nothing there, gives no entry. ZeroFileFor looks up the whole path
// each time, while ZeroLook keeps the latest folder between calls, so it gains when files of one
// folder come one after another. The row's cells are then formed from the entry's path and dates.
std::optional<ZeroFile> ZeroFileFor(const FileRef &file)
{
    const QByteArray &fullPath = file.path;
    if (fullPath.isEmpty())
        return std::nullopt;
    PathDates dates;
    if (!PathExists(fullPath, &dates))
        return std::nullopt;
    ZeroFile z;
    z.file = file;
    z.setDates(dates);
    return z;
}


ZeroLook::~ZeroLook()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZeroLook::exists(const QByteArray &path, PathDates &dates)
{
    const qsizetype slash = path.lastIndexOf('/');
    // Takes in a path without a slash (-1) and a file directly under the root (0), whose empty
    // folder part would equal the initial m_folder.
    if (slash <= 0)
        return PathExists(path, &dates);
    const QByteArrayView folder(path.constData(), slash);
    if (folder != QByteArrayView(m_folder)) {
        // A new folder: opened only when a second entry in it follows.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // A failed open counts for one folder only, so the flag is cleared along with the
        // descriptor.
        m_unopenable = false;
        m_folder = folder.toByteArray();
        return PathExists(path, &dates);
    }
    if (m_fd < 0 && !m_unopenable) {
        // O_PATH needs no read permission on the folder itself; a failure is remembered, so later
        // entries there go by whole path without another try.
        m_fd = ::open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_unopenable = m_fd < 0;
    }
    if (m_fd < 0)
        return PathExists(path, &dates);
    return PathExistsAt(m_fd, path.constData() + slash + 1, &dates);
}

std::optional<ZeroFile> ZeroLook::fileFor(const FileRef &file)
{
    PathDates dates;
    if (file.path.isEmpty() || !exists(file.path, dates))
        return std::nullopt;
    ZeroFile z;
    z.file = file;
    z.setDates(dates);
    return z;
}

QString ZeroNameText(const QByteArray &path)
{
    // Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole path as the name.
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

QString ZeroFolderText(const QByteArray &path)
{
    return QFile::decodeName(path.left(path.lastIndexOf('/') + 1));
}

QString ZeroTypeText(const ZeroFile &file)
{
    return TrimAtNul(TypeNameOfName(ZeroNameText(file.file.path)));
}

ZeroRow ZeroRowOf(const ZeroFile &file)
{
    ZeroRow row;
    row.path = file.file.path;
    row.folder = ZeroFolderText(row.path);
    row.name = ZeroNameText(row.path);
    row.type = ZeroTypeText(file);
    if (file.createdKnown)
        row.created = ZeroDateText(file.created);
    else if (file.dated)
        row.created = ZeroDateText(file.file.time);
    return row;
}

std::optional<ZeroRow> ZeroRowFor(const QByteArray &fullPath)
{
    FileRef f;
    f.path = fullPath;
    if (const std::optional<ZeroFile> z = ZeroFileFor(f))
        return ZeroRowOf(*z);
    return std::nullopt;
}

QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A 't' between quotes is literal text and stays; a doubled quote flips the flag twice and
        // so changes nothing.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // The zone's letters, the blanks before them, and brackets round them.
        while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
            ++i;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        // With "h:mm:ss (t)", out ends in "(" here and ")" comes next: both go, then the blank,
        // leaving "h:mm:ss".
        if (out.endsWith(QLatin1Char('(')) && i + 1 < format.size()
            && format[i + 1] == QLatin1Char(')')) {
            out.chop(1);
            ++i;
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        }
        // Only a zone that led the format takes the blanks after it along; elsewhere they still
        // part the fields on either side.
        if (out.isEmpty())
            while (i + 1 < format.size() && format[i + 1].isSpace())
                ++i;
    }
    return out;
}

QString ZeroDateText(FileTime time)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(UnixMsecsFromFileTime(time));
    const QLocale locale;
    const QTime t = when.time();
    // Milliseconds are not looked at, so half a second past midnight also shows the date alone.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return locale.toString(when, locale.dateFormat(QLocale::ShortFormat));
    return locale.toString(when, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ')
                                     + LongTimeFormatWithoutZone(locale));
}

QString ZeroRowPath(const QString &folder, const QString &name)
{
    return folder.endsWith(Sep) ? folder + name : folder + Sep + name;
}

} // namespace tf
