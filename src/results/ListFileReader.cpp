// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ListFileReader.h"

#include "results/FileChecks.h"
#include "results/ResultTexts.h"

#include "platform/FileAccess.h"
#include "platform/ListFileWriter.h"
#include "platform/LosslessText.h"
#include "platform/PathExists.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Parses a saved list completely, then measures each listed path again and builds the result from
// what is on disk now. The header fixes the kind, and the kind decides how the body lines are
// read. A malformed line ends the parse with an error before any path is measured, while a file
// that has gone or changed is only counted. Reading from a file adds its own error texts and then
// hands all the bytes to the text form. These constants must agree byte for byte with the frame
// ResultTexts writes.
const QByteArray DupHeader = "Twinfold - List Of Duplicate Files (";
const QByteArray ZeroHeader = "Twinfold - List Of Zero Length Files (";
const QByteArray SameHeader = "Twinfold - List Of Same Name Files (";
const QByteArray Footer = "Twinfold - End Of List";

// The lines of the text, each without its CR LF (a bare LF is taken too: no listed path holds
// a control byte, quoted ones included).
QList<QByteArray> linesOf(const QByteArray &text)
{
    // Text that ends in a line feed splits into one empty piece too many, which is dropped. Empty
    // text splits into a single empty piece, so it gives no lines at all.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// The length a duplicate group's heading names: "12,345 bytes" with or without
// " - N duplicates"; -1 when it names none.
qint64 sizeOfHeading(const QByteArray &heading)
{
    const qsizetype end = heading.indexOf(" byte");
    if (end <= 0)
        return -1;
    const QByteArray rest = heading.mid(end);
    if (rest != " byte" && rest != " bytes" && !rest.startsWith(" bytes - ") && !rest.startsWith(" byte - "))
        return -1;
    // Separators are dropped wherever they stand, so "12,345" gives 12345. A heading without
    // digits, or with a number too large for qint64, fails in the conversion and gives -1.
    QByteArray digits;
    for (char c : heading.left(end)) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ',' && c != '.' && c != ' ' && c != '\'')
            return -1;
    }
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok);
    return ok ? size : -1;
}

// A same-name group's name from its heading: "NAME - N of same name", or NAME alone.
QString nameOfHeading(const QByteArray &quoted)
{
    // A name that holds a control byte is written quoted, as a path is.
    QByteArray heading = quoted;
    if (heading.startsWith("$'")) {
        const qsizetype end = heading.lastIndexOf('\'');
        bool ok = false;
        // The last quote closes the name, since the counting tail holds none. An index of 1 is the
        // opening quote itself, so nothing is unquoted then and the heading stays as written.
        const QByteArray name = end > 1 ? UnquoteListPath(heading.left(end + 1), &ok) : QByteArray();
        if (ok)
            heading = name + heading.mid(end + 1);
    }
    const QString text = QFile::decodeName(heading);
    static const QString tail = QStringLiteral(" of same name");
    if (text.endsWith(tail)) {
        // For "a.txt - 3 of same name" the head is "a.txt - 3"; stepping back over the digits
        // leaves "a.txt - ", and cutting three characters gives "a.txt". Without digits or the
        // dash, the whole text is the name.
        const QString head = text.left(text.size() - tail.size());
        qsizetype i = head.size();
        while (i > 0 && head[i - 1].isDigit())
            --i;
        if (i < head.size() && head.left(i).endsWith(QStringLiteral(" - ")))
            return head.left(i - 3);
    }
    return text;
}

ReadList failure(const QString &error)
{
    ReadList r;
    r.error = error;
    return r;
}

QString lineError(qsizetype index, const QString &what)
{
    return QStringLiteral("Line %1 of the list %2.").arg(index + 1).arg(what);
}

// A group as the list names it: its heading's line and its paths.
struct Listed
{
    QByteArray heading;
    QList<QByteArray> paths;
};

} // namespace

ReadList ReadListText(const QByteArray &text)
{
    const QList<QByteArray> lines = linesOf(text);
    if (lines.isEmpty())
        return failure(QStringLiteral("The file is empty: it is not a Twinfold list."));
    const QByteArray &header = lines[0];
    ListKind kind = ListKind::None;
    if (header.startsWith(DupHeader))
        kind = ListKind::Duplicates;
    else if (header.startsWith(ZeroHeader))
        kind = ListKind::ZeroLength;
    else if (header.startsWith(SameHeader))
        kind = ListKind::SameNames;
    if (kind == ListKind::None || !header.endsWith(')'))
        return failure(QStringLiteral("The file is not a Twinfold list of duplicate, zero-length or same-name files."));

    // A list of a stopped analysis says so on the line after its header.
    const bool stopped = lines.size() > 1 && lines[1] == QFile::encodeName(StoppedListLine());

    // The body: groups of a heading and TAB lines, or (zero-length) one path a line.
    std::vector<Listed> groups;
    QList<QByteArray> zeroPaths;
    bool ended = false;
    for (qsizetype i = stopped ? 2 : 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (ended) {
            if (!line.isEmpty())
                return failure(lineError(i, QStringLiteral("follows the end of the list")));
            continue;
        }
        if (line == Footer) {
            ended = true;
            continue;
        }
        if (line.isEmpty())
            continue;
        QByteArray field = line;
        if (kind == ListKind::ZeroLength) {
            if (line.startsWith('\t'))
                return failure(lineError(i, QStringLiteral("is not a path")));
        } else if (line.startsWith('\t')) {
            if (groups.empty())
                return failure(lineError(i, QStringLiteral("names a file before any group")));
            field = line.mid(1);
        } else {
            if (kind == ListKind::Duplicates && sizeOfHeading(line) < 0)
                return failure(lineError(i, QStringLiteral("is not the heading of a group of duplicates")));
            groups.push_back({line, {}});
            continue;
        }
        bool ok = false;
        const QByteArray path = UnquoteListPath(field, &ok);
        if (!ok || !path.startsWith('/'))
            return failure(lineError(i, QStringLiteral("does not name a full path")));
        if (kind == ListKind::ZeroLength)
            zeroPaths.append(path);
        else
            groups.back().paths.append(path);
    }
    if (!ended)
        return failure(QStringLiteral("The list is cut short: its last line is not \"Twinfold - End Of List\"."));

    ReadList r;
    r.kind = kind;
    r.stopped = stopped;
    // The listed paths that are still there, stored in one book that the read lists keep.
    QExplicitlySharedDataPointer<PathBook> book(new PathBook);
    // A listed path left out, counted and named.
    auto leave = [&r](const QByteArray &path, const QString &reason) {
        ++r.leftOut;
        r.leftOutFiles.append(LeftOutFile{path, reason});
    };
    // A listed file as it is now, or nothing when it is gone or no longer a regular file.
    auto look = [&r, &book, &leave](const QByteArray &path, FileRef &file) {
        ++r.listed;
        if (!LookAtFile(path, book, file)) {
            const int error = errno;
            leave(path, error == ENOENT || error == ENOTDIR
                            ? QStringLiteral("it is gone, or no longer a regular file")
                            : QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        return true;
    };

    if (kind == ListKind::ZeroLength) {
        // The names read back so far, each as its folder's identity and its name: a name is
        // listed once however its path is written (another name of the same empty file, a hard
        // link, is a name of its own, as a search lists it).
        QSet<QByteArray> names;
        for (const QByteArray &path : zeroPaths) {
            FileRef f;
            if (!look(path, f))
                continue;
            if (f.size != 0) {
                leave(path, QStringLiteral("it is no longer empty"));
                continue;
            }
            const FolderIdentity folder = f.path.folderIdentity();
            QByteArray name(reinterpret_cast<const char *>(&folder.device), sizeof folder.device);
            name.append(reinterpret_cast<const char *>(&folder.inode), sizeof folder.inode);
            name.append(f.path.name().toByteArray());
            if (names.contains(name)) {
                leave(path, QStringLiteral("it names a file listed before it"));
                continue;
            }
            names.insert(name);
            ZeroFile z{f, true};
            // The creation time, where the file system keeps one, for the list's date column.
            PathDates dates;
            if (PathExists(path, &dates) && dates.createdKnown
                && !FileFaults::birthTimeHidden(path))
                z.createdKnown = true, z.created = dates.created;
            r.zeroFiles.append(z);
        }
        return r;
    }

    // The files of the groups read back so far: a duplicate list shows a file in one group only.
    QSet<std::pair<quint64, quint64>> shown;
    for (const Listed &g : groups) {
        const qint64 size = kind == ListKind::Duplicates ? sizeOfHeading(g.heading) : -1;
        QList<FileRef> members;
        QSet<std::pair<quint64, quint64>> seen; // a group names each file once
        for (const QByteArray &path : g.paths) {
            FileRef f;
            if (!look(path, f))
                continue;
            if (size >= 0 && f.size != size) {
                leave(path, QStringLiteral("it changed in size"));
                continue;
            }
            if (seen.contains({f.device, f.inode}) || shown.contains({f.device, f.inode})) {
                leave(path, QStringLiteral("it names a file listed before it"));
                continue;
            }
            seen.insert({f.device, f.inode});
            members.append(f);
        }
        if (members.size() < 2) {
            ++r.groupsLeftOut;
            for (const FileRef &f : members)
                r.leftOutFiles.append(LeftOutFile{f.path.bytes(), QStringLiteral("it is the only file of its group left")});
            continue;
        }
        if (kind == ListKind::Duplicates)
            shown.unite(seen);
        if (kind == ListKind::Duplicates) {
            DupGroup d;
            d.size = size;
            d.complete = true;
            d.members = members;
            r.dupGroups.push_back(d);
        } else {
            SameGroup s;
            s.shownName = nameOfHeading(g.heading);
            s.foundName = members.first().path.name().toByteArray();
            s.members = members;
            s.inDuplicates = QList<bool>(members.size(), false);
            r.sameGroups.push_back(s);
        }
    }
    return r;
}

ReadList ReadListFile(const QString &fileName)
{
    // The name's exact bytes (it may not be UTF-8); its text as shown in a message.
    const QByteArray path = LosslessBytes(fileName);
    const QString shown = ShownText(fileName);
    struct stat st;
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return failure(QStringLiteral("Cannot read the list '%1': it is not a file.").arg(shown));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(QStringLiteral("Cannot read the list '%1': %2.").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return failure(QStringLiteral("Cannot read the list '%1': %2.").arg(shown, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("Cannot read the list '%1': %2.").arg(shown, file.errorString()));
    return ReadListText(text);
}

} // namespace tf
