// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultTexts.h"

#include "run/NumberForms.h"
#include "platform/ListFileWriter.h"

#include <QFile>

#include <functional>

namespace tf {

// Forms the headings and the three list files from a result set. The ListTo functions write lines
// into a PieceWriter, which passes them to the sink in large pieces and gives false once the sink
// has refused one. The ListText functions run those same producers with a sink that appends to one
// array, so both ways give the same bytes. The overload over plain paths differs: it builds its
// body itself and leaves the frame to ListFileText.
QString StoppedListLine()
{
    return QStringLiteral("Twinfold - Search Stopped: The List Is Incomplete");
}

QString DupSizeText(qint64 size)
{
    // The plural starts at 2, so both 0 and 1 take "byte".
    return GroupedForm0(size) + QStringLiteral(" byte") + (size > 1 ? QStringLiteral("s") : QString());
}

QString DupGroupText(const DupGroup &group)
{
    QString text = DupSizeText(group.size);
    if (group.complete && group.members.size() > 1)
        text += QStringLiteral(" - ") + QString::number(group.members.size()) + QStringLiteral(" duplicates");
    return text;
}

QString SameGroupText(const SameGroup &group)
{
    if (group.members.size() == 1)
        return group.shownName;
    // The literal ends at the dash, so whatever stands between it and the count comes from
    // SignedForm.
    return group.shownName + QStringLiteral(" -") + SignedForm(group.members.size()) + QStringLiteral(" of same name");
}

namespace {

// A same-name group's heading in a list file: its name is quoted as a path would be when it
// holds a control byte, so that a name such as "A\r\n\tB" cannot forge a member line.
QByteArray sameHeading(const SameGroup &group)
{
    const QString text = SameGroupText(group);
    const QByteArray name = QFile::encodeName(group.shownName);
    const QByteArray field = ListPathField(name);
    // An unchanged field means the name needs no quoting, and the heading can be encoded whole.
    if (field == name)
        return QFile::encodeName(text);
    // Only the name is swapped for its quoted field. The cut is made in the QString by the length
    // of shownName, not by the encoded bytes, whose count can differ: for "A\r\nB" it skips 4
    // characters and keeps the dash and the count.
    return field + QFile::encodeName(text.mid(group.shownName.size()));
}

} // namespace

namespace {

// Gathers a list's lines and hands them on in pieces of about ListPieceBytes.
class PieceWriter
{
public:
    // A piece is handed on only after the line that brings it to ListPieceBytes, so it can run
    // over by part of that line; the extra 4096 bytes make room for this in the first piece. The
    // sink is kept by reference and must outlive the writer.
    explicit PieceWriter(const ListFileSink &sink) : m_sink(sink) { m_piece.reserve(ListPieceBytes + 4096); }
    QByteArray &text() { return m_piece; }
    // After each whole line: hands the piece on once it is large enough.
    bool lineDone() { return m_piece.size() < ListPieceBytes || flush(); }
    bool flush()
    {
        if (m_piece.isEmpty())
            return m_ok;
        // Once the sink has given false it is not called again, and this and later calls give
        // false.
        m_ok = m_ok && m_sink(m_piece);
        m_piece.clear();
        return m_ok;
    }

private:
    const ListFileSink &m_sink;
    QByteArray m_piece;
    bool m_ok = true;
};

// The header, the stopped line of a stopped analysis, and the empty line after them.
void appendHead(QByteArray &text, const QString &header, bool stopped)
{
    AppendListLine(text, header);
    if (stopped)
        AppendListLine(text, StoppedListLine());
    AppendListLine(text, QString());
}

template <typename Groups, typename Heading>
bool groupsTo(const QString &header, bool stopped, const Groups &groups, Heading heading, const ListFileSink &sink)
{
    PieceWriter out(sink);
    appendHead(out.text(), header, stopped);
    for (const auto &g : groups) {
        // A group emptied by removals keeps its place in the results, so it is passed over here,
        // before its heading is written.
        if (g.members.isEmpty())
            continue;
        // The head already ended with an empty line, so two stand before the first heading and one
        // before each later heading.
        AppendListLine(out.text(), QString());
        out.text() += heading(g);
        out.text() += "\r\n";
        for (const FileRef &f : g.members) {
            AppendListPath(out.text(), QByteArrayLiteral("\t"), f.path);
            // Asked only after a member's line, so a heading goes out in the same piece as its
            // first member.
            if (!out.lineDone())
                return false;
        }
    }
    AppendListLine(out.text(), QString());
    AppendListLine(out.text(), QStringLiteral("Twinfold - End Of List"));
    // Hands on the last, usually short, piece; a sink that refuses it makes the whole list fail.
    return out.flush();
}

QString zeroHeader(qsizetype n)
{
    return QStringLiteral("Twinfold - List Of Zero Length Files (") + GroupedForm0(n) + QStringLiteral(" file")
           + (n > 1 ? QStringLiteral("s") : QString()) + QStringLiteral(")");
}

QByteArray gathered(const std::function<bool(const ListFileSink &)> &produce)
{
    QByteArray all;
    // This sink gives true for each piece, so the producer's result says nothing here and is
    // dropped.
    produce([&all](const QByteArray &piece) {
        all += piece;
        return true;
    });
    return all;
}

} // namespace

bool DupListTo(const RunResults &results, const ListFileSink &sink)
{
    // The count is taken from the members still listed, so it agrees with the body after files
    // were removed.
    return groupsTo(QStringLiteral("Twinfold - List Of Duplicate Files (") + GroupedForm0(results.dupFilesListed())
                        + QStringLiteral(" duplicates)"),
                    results.duplicatesStopped, results.dupGroups(), [](const DupGroup &g) { return QFile::encodeName(DupGroupText(g)); }, sink);
}

bool SameListTo(const RunResults &results, const ListFileSink &sink)
{
    return groupsTo(QStringLiteral("Twinfold - List Of Same Name Files (") + GroupedForm0(results.sameFilesListed())
                        + QStringLiteral(" of same name)"),
                    results.sameNamesStopped, results.sameGroups(), [](const SameGroup &g) { return sameHeading(g); }, sink);
}

bool ZeroListTo(const RunResults &results, const ListFileSink &sink)
{
    PieceWriter out(sink);
    appendHead(out.text(), zeroHeader(results.zeroFiles().size()), results.zeroLengthStopped);
    QByteArray path; // each path formed into one buffer
    for (const ZeroFile &z : results.zeroFiles()) {
        z.file.path.formInto(path);
        AppendListPath(out.text(), QByteArray(), path);
        if (!out.lineDone())
            return false;
    }
    AppendListLine(out.text(), QString());
    AppendListLine(out.text(), QStringLiteral("Twinfold - End Of List"));
    return out.flush();
}

QByteArray DupListText(const RunResults &results)
{
    return gathered([&](const ListFileSink &sink) { return DupListTo(results, sink); });
}

QByteArray ZeroListText(const QList<QByteArray> &fullPaths)
{
    QByteArray body;
    for (const QByteArray &path : fullPaths)
        AppendListPath(body, QByteArray(), path);
    // A plain list of paths carries no stopped flag, so none can be passed on here.
    return ListFileText(zeroHeader(fullPaths.size()), body);
}

QByteArray ZeroListText(const RunResults &results)
{
    return gathered([&](const ListFileSink &sink) { return ZeroListTo(results, sink); });
}

QByteArray SameListText(const RunResults &results)
{
    return gathered([&](const ListFileSink &sink) { return SameListTo(results, sink); });
}

} // namespace tf
