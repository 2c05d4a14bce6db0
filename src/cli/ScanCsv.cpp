// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScanCsv.h"

#include "cli/ScanJson.h"
#include "results/RunResults.h"
#include "results/ResultTexts.h"

#include <QFile>

namespace tf::cli {

// Gathers the rows of the three lists in one byte buffer and hands it to the sink piece by piece.
// The buffer's size is looked at after each whole group or zero-length file, so a large group can
// make a piece well over ListPieceBytes. Only the path goes through the quoting, and a sink that
// gives false ends the writing at once.
QByteArray CsvField(const QByteArray &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    // Inner quotes are doubled before the outer pair is added, so that pair stays single: a"b
    // becomes "a""b".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

namespace {

// One row of a file.
void appendRow(QByteArray &out, const char *list, qint64 group, const FileRef &file, bool dated,
               const QByteArray &lineEnd)
{
    const QByteArray path = file.path.bytes();
    out += list;
    out += ',';
    // Group 0 means none; the comma after it is still written, so later columns keep their places.
    if (group > 0)
        out += QByteArray::number(group);
    out += ',';
    out += QByteArray::number(file.size);
    out += ',';
    out += CsvField(QFile::decodeName(path).toUtf8());
    out += ',';
    if (!TextIsExact(path))
        out += path.toBase64();
    out += ',';
    out += QByteArray::number(file.device);
    out += ',';
    out += QByteArray::number(file.inode);
    out += ',';
    if (dated)
        out += JsonTime(file.time).toLatin1();
    out += lineEnd;
}

} // namespace

bool CsvTo(const RunResults &results, const QByteArray &lineEnd, const ListFileSink &sink)
{
    QByteArray piece = "list,group,size,path,path_bytes,device,inode,mtime" + lineEnd;
    const auto flush = [&](bool always) {
        // An empty piece counts as written without calling the sink, as when the last row has just
        // filled one.
        if (piece.isEmpty() || (!always && piece.size() < ListPieceBytes))
            return true;
        const bool ok = sink(piece);
        piece.clear();
        return ok;
    };
    qint64 number = 0;
    for (const DupGroup &g : results.dupGroups()) {
        // An empty group takes no number, so the numbers written have no gaps.
        if (g.members.isEmpty())
            continue;
        ++number;
        for (const FileRef &f : g.members)
            appendRow(piece, "duplicates", number, f, true, lineEnd);
        if (!flush(false))
            return false;
    }
    for (const ZeroFile &z : results.zeroFiles()) {
        appendRow(piece, "zero-length", 0, z.file, z.dated, lineEnd);
        if (!flush(false))
            return false;
    }
    number = 0;
    for (const SameGroup &g : results.sameGroups()) {
        if (g.members.isEmpty())
            continue;
        ++number;
        for (const FileRef &f : g.members)
            appendRow(piece, "same-name", number, f, true, lineEnd);
        if (!flush(false))
            return false;
    }
    return flush(true);
}

} // namespace tf::cli
