// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListFileWriter.h"

#include "platform/Dialogs.h"
#include "platform/LosslessText.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

bool isControl(char c)
{
    // A plain char may be signed, so a UTF-8 byte such as 0xC3 could compare as negative and pass
    // for a control byte. As unsigned it is 195 and is left alone.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A path or text is quoted when it holds a control byte, or when it begins with "$'" and would
// otherwise read as a quoted field.
bool needsQuoting(const QByteArray &bytes)
{
    if (bytes.startsWith("$'"))
        return true;
    for (const char c : bytes)
        if (isControl(c))
            return true;
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray ListFileText(const QString &header, const QByteArray &body)
{
    QByteArray out;
    AppendListLine(out, header);
    AppendListLine(out, QString());
    // The body goes in as it stands, so its last line must already end with CR LF. Otherwise the
    // empty line after it would only finish that line.
    out += body;
    AppendListLine(out, QString());
    AppendListLine(out, QStringLiteral("Twinfold - End Of List"));
    return out;
}

// The text is not quoted here, so a line break inside it would split the line. Paths that may hold
// one go through AppendListPath.
void AppendListLine(QByteArray &body, const QString &text)
{
    body += QFile::encodeName(text);
    body += "\r\n";
}

void AppendListPath(QByteArray &body, const QByteArray &prefix, const QByteArray &path)
{
    body += prefix;
    body += ListPathField(path);
    body += "\r\n";
}

QByteArray ListPathField(const QByteArray &path)
{
    // A backslash or quote in the middle of a name does not call for quoting: UnquoteListPath
    // returns an unquoted field without decoding escapes, so such a name comes back unchanged.
    if (!needsQuoting(path))
        return path;
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size() + 8);
    out += "$'";
    for (const char c : path) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Two hex digits are written even for small values, because the reader takes at most
            // two. Byte 0x01 followed by the character 2 becomes \x012, which reads back as 0x01
            // and then 2. For 0x1B the digits are 1 and B.
            if (isControl(c)) {
                const auto u = static_cast<unsigned char>(c);
                out += "\\x";
                out += digits[u >> 4];
                out += digits[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '\'';
    return out;
}

// Reverses ListPathField and also accepts escapes that it does not write, such as \a or \e. A
// malformed field still returns what could be decoded, so the caller must look at ok before using
// the result as a path. A null ok is allowed.
QByteArray UnquoteListPath(const QByteArray &field, bool *ok)
{
    bool good = true;
    QByteArray out;
    if (!field.startsWith("$'")) {
        for (const char c : field)
            if (isControl(c))
                good = false;
        if (ok)
            *ok = good;
        return field;
    }
    out.reserve(field.size());
    const qsizetype n = field.size();
    qsizetype i = 2;
    bool closed = false;
    while (i < n) {
        const char c = field[i++];
        // An escaped quote is consumed together with its backslash further down, so a quote met
        // here is the closing one.
        if (c == '\'') {
            closed = true;
            break;
        }
        if (isControl(c))
            good = false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= n) {
            good = false;
            break;
        }
        const char e = field[i++];
        switch (e) {
        case '\\': out += '\\'; break;
        case '\'': out += '\''; break;
        case '"': out += '"'; break;
        case '?': out += '?'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'e':
        case 'E': out += '\x1B'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            // Starting at -1 tells a missing number from zero, and both are refused. For \x0A the
            // value goes from -1 to 0 and then to 0 * 16 + 10 = 10, a line feed. A single digit is
            // accepted too.
            int value = -1;
            for (int k = 0; k < 2 && i < n && hexValue(field[i]) >= 0; ++k)
                value = (value < 0 ? 0 : value * 16) + hexValue(field[i++]);
            // A NUL names no path.
            if (value <= 0)
                good = false;
            else
                out += char(value);
            break;
        }
        default:
            good = false;
        }
    }
    // Bytes after the closing quote make the field bad, as does a missing closing quote: $'a'b
    // stops with i at 4 while n is 5.
    if (!closed || i != n)
        good = false;
    if (ok)
        *ok = good;
    return out;
}

namespace {

qint64 faultBudget = -1; // bytes the seam lets through before writes fail; -1: no fault

// Writes all of `bytes` to `fd`; false on any failure (errno tells which).
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        qint64 chunk = left;
        // With a budget of 10 and 25 bytes to write, the first write is cut to at most 10. Once
        // the budget is used up, the next round fails with ENOSPC, as on a full disk.
        if (faultBudget >= 0) {
            if (faultBudget == 0) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min(chunk, faultBudget);
        }
        const ssize_t n = ::write(fd, p, size_t(chunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (faultBudget >= 0)
            faultBudget -= n;
        p += n;
        left -= n;
    }
    return true;
}

// Gives the producer a sink that writes to `fd`; false when a write failed or the producer
// gave up.
bool produceTo(int fd, const ListFileProducer &produce)
{
    bool failed = false;
    const ListFileSink sink = [&](const QByteArray &bytes) {
        // After the first failure nothing more is written, even if the producer ignores the false
        // it gets and goes on. Later bytes therefore cannot follow a gap.
        if (!failed && !writeAll(fd, bytes))
            failed = true;
        return !failed;
    };
    const bool done = produce(sink);
    return done && !failed;
}

// A character device or a FIFO: written where it is. A FIFO is opened without waiting, so one
// that no one reads fails at once instead of holding the program.
ListFileResult writeInPlace(const QByteArray &path, const ListFileProducer &produce, bool fifo)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
    if (fd < 0)
        return ListFileResult::NotCreated;
    if (fifo) {
        // Non-blocking mode was needed for the open only. Left on, a write to a full pipe would
        // fail with EAGAIN instead of waiting for the reader.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            ::close(fd);
            return ListFileResult::NotCreated;
        }
    }
    bool whole = produceTo(fd, produce);
    // The close stands first in the condition so that it runs even after a failed write. An error
    // it reports counts as a failed write too.
    whole = ::close(fd) == 0 && whole;
    return whole ? ListFileResult::Written : ListFileResult::NotWritten;
}

// A regular file or a name that does not exist yet: a new file beside it, renamed over it once
// every byte is on the disk. `old` is the existing file's status, or null.
ListFileResult replaceAtomically(const QByteArray &path, const ListFileProducer &produce, const struct stat *old)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "list.txt" gives the folder "." and "/list.txt" gives "/", where cutting at the slash would
    // leave an empty folder name.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return ListFileResult::NotCreated;
    // The temporary file, the last check and the rename all go through this descriptor, so they
    // stay in one folder even if its path is renamed meanwhile.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return ListFileResult::NotCreated;

    // A hidden name of a fixed short length, so that it fits beside any name.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = ".twinfold-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        // O_EXCL refuses a name already in use, and only that failure leads to another random
        // name. Other errors, such as a folder without write permission, would come back at each
        // attempt.
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        ::close(dir);
        return ListFileResult::NotCreated;
    }
    // The owner is set before the mode because a change of owner can clear the set-user-ID and
    // set-group-ID bits. Without an old file the mode is 0666 less the umask.
    if (old) {
        // Root may give the new file the old one's owner; anyone else's attempt fails and the
        // file stays the writer's.
        [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        ::fchmod(fd, old->st_mode & 07777);
    }

    bool whole = produceTo(fd, produce);
    // The data is flushed before the rename. Otherwise a crash could leave the final name on a
    // file whose contents had not reached the disk.
    whole = ::fsync(fd) == 0 && whole;
    whole = ::close(fd) == 0 && whole;
    ListFileResult result = whole ? ListFileResult::Written : ListFileResult::NotWritten;
    if (whole) {
        // The name may have become something else meanwhile: it is replaced only while it is
        // still a regular file or nothing.
        struct stat now;
        const bool stillFile = ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                                   ? S_ISREG(now.st_mode)
                                   : errno == ENOENT;
        // A refused or failed rename gives NotCreated although the bytes were written: the
        // temporary file is removed below and the name is left as it was.
        if (!stillFile || ::renameat(dir, temp.constData(), dir, name.constData()) != 0)
            result = ListFileResult::NotCreated;
    }
    // Flushing the folder makes the rename itself last through a crash. Its result does not change
    // the answer, since the new file is already in place.
    if (result == ListFileResult::Written)
        ::fsync(dir);
    else
        ::unlinkat(dir, temp.constData(), 0);
    ::close(dir);
    return result;
}

} // namespace

ListFileResult WriteListFile(const QString &fileName, const QByteArray &bytes)
{
    // The whole text is handed over as a producer that calls its sink once, so both forms share
    // the same path.
    return WriteListFile(fileName, [&](const ListFileSink &sink) { return sink(bytes); });
}

ListFileResult WriteListFile(const QString &fileName, const ListFileProducer &produce)
{
    if (fileName.isEmpty())
        return ListFileResult::NotCreated;
    QByteArray path = LosslessBytes(fileName);
    struct stat st;
    // lstat looks at the name itself, so a link is not mistaken for its target. Only a name that
    // does not exist leads to a new file; other errors, such as a folder that may not be searched,
    // end here.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? replaceAtomically(path, produce, nullptr) : ListFileResult::NotCreated;
    if (S_ISLNK(st.st_mode)) {
        // The file the link names decides; the link itself stays.
        if (::stat(path.constData(), &st) != 0)
            return ListFileResult::NotCreated;
        if (S_ISREG(st.st_mode)) {
            // The path is resolved so that the temporary file lies beside the real file and the
            // rename replaces that file, not the link. A link to a device or FIFO keeps its path
            // and is opened through the link.
            char *real = ::realpath(path.constData(), nullptr);
            if (!real)
                return ListFileResult::NotCreated;
            path = real;
            std::free(real);
            // The status is read again for the resolved path, because its owner and mode are
            // copied to the new file and the target may have changed since.
            if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                return ListFileResult::NotCreated;
        }
    }
    if (S_ISREG(st.st_mode))
        return replaceAtomically(path, produce, &st);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return writeInPlace(path, produce, S_ISFIFO(st.st_mode));
    // Folders, block devices and sockets end up here and are not touched.
    return ListFileResult::NotCreated;
}

void ListFileFaults::failWritesAfter(qint64 bytes)
{
    faultBudget = bytes < 0 ? -1 : bytes;
}

void ListFileFaults::clear()
{
    faultBudget = -1;
}

QString ListFolderToOffer()
{
    const QString last = Settings::lastListFolder();
    // The remembered folder may have been removed or be unmounted since, so it is offered only
    // while it still exists. Otherwise the home folder is.
    if (!last.isEmpty() && QFileInfo(last).isAbsolute() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

// Asks for a name and writes the list, going round again only on Retry. It returns true only when
// the whole list was written; cancelling the dialog gives false.
bool SaveListAs(const QString &title, const QString &suggestedName, QString &lastName,
                const std::function<QByteArray()> &text, const std::function<void(bool)> &busy)
{
    for (;;) {
        SaveRequest request;
        request.title = title;
        request.filter = QStringLiteral("Text Files(*.txt);;All Files(*)");
        request.defaultSuffix = QStringLiteral("txt");
        if (lastName.isEmpty()) {
            request.folder = ListFolderToOffer();
            request.initialName = QDir(request.folder).filePath(suggestedName);
        } else {
            request.folder = QFileInfo(lastName).absolutePath();
            request.initialName = lastName;
        }
        request.confirmOverwrite = true;
        const std::optional<QString> name = Dialogs().saveFileName(request);
        if (!name)
            return false;
        // Kept before the write, so that a retry opens the dialog on the name just tried, and the
        // caller has it even when the write fails.
        lastName = *name;

        if (busy)
            busy(true);
        // The text is made only after a name is chosen, so cancelling costs nothing, and while
        // busy is on. A retry makes it afresh.
        const ListFileResult written = WriteListFile(*name, text());
        if (busy)
            busy(false);
        switch (written) {
        case ListFileResult::Written:
            Settings::setLastListFolder(QFileInfo(*name).absolutePath());
            return true;
        case ListFileResult::NotCreated:
            // Inside the switch, continue applies to the outer loop and shows the file dialog
            // again.
            if (Dialogs().message(QStringLiteral("Unable to create file"), QStringLiteral("Save"),
                                  Buttons::RetryCancel, Icon::Critical) == Answer::Retry)
                continue;
            return false;
        case ListFileResult::NotWritten:
            Dialogs().message(QStringLiteral("Unable to write the whole list to %1; the file may be incomplete.")
                                  .arg(*name),
                              QStringLiteral("Save"), Buttons::Ok, Icon::Critical);
            return false;
        }
        return false;
    }
}

} // namespace tf
