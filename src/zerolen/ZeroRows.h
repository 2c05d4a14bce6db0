// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"
#include "platform/PathExists.h"
#include "results/RunResults.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <optional>

namespace tf {

// The four cells of one row of the zero-length list.
struct ZeroRow
{
    QByteArray path; // the file's exact path, the bytes the file system gave
    QString name;    // the file name, its display form
    QString folder;  // the folder, with its trailing '/', its display form
    QString type;    // the shell's type name
    QString created; // the creation (birth) date and time where known, else the last write's
};

// The zero-length list's entry for a recorded file (its path's exact bytes), or nothing when
// the file is gone (nothing stands at its path). One look at the path (not following a link)
// tells both and gives the date.
std::optional<ZeroFile> ZeroFileFor(const FileRef &file);

// The look at each file of a list being built: where an entry's folder is the one before's
// (as in walk order), the folder is opened once and each name looked up in it; elsewhere the
// whole path is looked up, as ZeroFileFor does.
class ZeroLook
{
public:
    ZeroLook() = default;
    ZeroLook(const ZeroLook &) = delete;
    ZeroLook &operator=(const ZeroLook &) = delete;
    ~ZeroLook();
    std::optional<ZeroFile> fileFor(const FileRef &file);

private:
    bool exists(const QByteArray &path, PathDates &dates);
    QByteArray m_folder;
    int m_fd = -1;
    bool m_unopenable = false;
};
// The shell's type name of an entry, from its name (TypeNameOfName), passed through TrimAtNul.
QString ZeroTypeText(const ZeroFile &file);
// The display texts of a listed path's name and its folder (with its trailing '/').
QString ZeroNameText(const QByteArray &path);
QString ZeroFolderText(const QByteArray &path);
// The cells of the row that shows an entry: an undated file has an empty date. (The window
// forms each cell when its row is drawn; this gives all four at once.)
ZeroRow ZeroRowOf(const ZeroFile &file);
// The row for a recorded file, or nothing when it is gone (ZeroFileFor, ZeroRowOf).
std::optional<ZeroRow> ZeroRowFor(const QByteArray &fullPath);

// A file time as local time: the short date form, a blank and the long time form without its
// time zone (the column is local time throughout; the zone only took room); a time of exactly
// midnight gives the date alone.
QString ZeroDateText(FileTime time);

// The locale's long time form with its time-zone part taken out, with the blanks (and any
// brackets) that set it apart: "h:mm:ss AP t" gives "h:mm:ss AP", "t HH:mm:ss" "HH:mm:ss".
QString LongTimeFormatWithoutZone(const QLocale &locale);

// A full path's display form from a row's display cells: its folder, a '/' when the folder does
// not end in one, its name.
QString ZeroRowPath(const QString &folder, const QString &name);

} // namespace tf
