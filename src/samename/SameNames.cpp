// SPDX-License-Identifier: GPL-3.0-or-later
#include "samename/SameNames.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "tree/TreeModel.h"
#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "samename/SameNameSink.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace tf {

qint64 SameTotal = 0;

namespace {

// Exact order of two names: the order of their code points, which is the byte order of their
// UTF-8 forms. (UTF-16 code units order the code points above U+FFFF before U+E000..U+FFFF.)
int exactOrder(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t x = a[k].unicode();
        const char16_t y = b[k].unicode();
        if (x != y) {
            const auto rank = [](char16_t u) { return u >= 0xE000 ? int(u) - 0x800 : u >= 0xD800 ? int(u) + 0x2000 : int(u); };
            return rank(x) < rank(y) ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The records of one sort together with their collation keys, which are computed once per
// record and move with it. Comparing two records gives the collator's compare of their names;
// names it ranks equal follow in exact order, so the order is total and exactly equal names
// are always adjacent (the group walk compares exactly).
//
// Qt's keys of the C locale are the names' exact bytes, which order by case while its compare
// does not; there the compare itself is used (it is a plain comparison without regard to case,
// as cheap as a key's). Elsewhere a key compare is the collator's compare.
struct NameSort
{
    std::vector<FileEntry> &records;
    UpperNames &names;
    std::vector<QCollatorSortKey> keys; // empty in the C locale
    const QCollator &collator;
    size_t base; // records index of entry 0

    QStringView name(qsizetype a) const { return names[a]; }

    int compare(qsizetype a, qsizetype b) const
    {
        const int c = keys.empty() ? collator.compare(name(a), name(b)) : keys[size_t(a)].compare(keys[size_t(b)]);
        return c != 0 ? c : exactOrder(name(a), name(b));
    }

    void exchange(qsizetype a, qsizetype b)
    {
        std::swap(records[base + size_t(a)], records[base + size_t(b)]);
        names.swap(a, b);
        if (!keys.empty())
            keys[size_t(a)].swap(keys[size_t(b)]);
    }

    // One partition over the key indexes lo..hi with the last entry as the pivot; gives the
    // pivot's final place.
    qsizetype partition(qsizetype lo, qsizetype hi)
    {
        // The pivot's record stays at hi until the loop ends, so it is compared in place.
        qsizetype i = lo - 1;
        qsizetype j = hi;
        do {
            ++i;
            while (i < j && compare(i, hi) < 0)
                ++i;
            --j;
            while (j > i && compare(j, hi) > 0)
                --j;
            if (i < j)
                exchange(i, j);
        } while (j > i);
        if (i != hi)
            exchange(i, hi);
        return i;
    }

    void sort(qsizetype lo, qsizetype hi)
    {
        while (lo < hi) {
            const qsizetype p = partition(lo, hi);
            // The two parts are disjoint, so sorting the smaller one by nesting and the larger
            // one in this loop gives the order of sorting them one after the other.
            if (p - lo < hi - p) {
                sort(lo, p - 1);
                lo = p + 1;
            } else {
                sort(p + 1, hi);
                hi = p - 1;
            }
        }
    }
};

// The collation of the name sort: the default locale, without regard to case.
QCollator nameCollator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// The number of records the analysis may read: a table emptied behind its back (by a stop
// given while the run was between phases) reads as an empty one.
qsizetype recordsInUse()
{
    return std::max<qsizetype>(0, std::min(FileCount, FileTable.size()));
}

} // namespace

void SameNameSink::groupAdded(TreeModel &tree, const QString &key, const RunResults &results, int group)
{
    AddSameGroupNodes(tree, key, results.sameGroup(group));
}

void AddSameGroupNodes(TreeModel &tree, const QString &key, const SameGroup &group)
{
    const int pos = tree.addTopLevel(key, SameGroupText(group), Picture::Closed);
    if (pos == 0)
        return;
    tree.setExpandedPicture(pos, Picture::Open);
    int last = 0;
    for (qsizetype k = 0; k < group.members.size(); ++k) {
        last = tree.addFile(key, group.members[k].path, group.inDuplicates.value(k) ? Picture::Dup : Picture::Leaf);
    }
    if (last != 0)
        tree.makeVisible(last);
}

void UpperNames::append(const QString &name)
{
    m_at.push_back(quint64(m_text.size()) << LengthBits | quint64(name.size()));
    m_text.append(name);
}

void UpperNames::reserve(qsizetype names, qsizetype units)
{
    m_at.reserve(size_t(names));
    m_text.reserve(units);
}

UpperNames SortByName(qsizetype lo, qsizetype hi)
{
    UpperNames names;
    lo = std::max<qsizetype>(lo, 1);
    hi = std::min(hi, FileTable.size());
    if (lo > hi)
        return names;
    // A name of n bytes decodes to at most n UTF-16 units, and upper case seldom adds any.
    qsizetype units = 0;
    for (qsizetype k = lo; k <= hi; ++k)
        units += FileTable(k).NameLength;
    names.reserve(hi - lo + 1, units);
    for (qsizetype k = lo; k <= hi; ++k)
        names.append(FileTable.upperNameOf(k));
    if (lo == hi)
        return names;
    const QCollator collator = nameCollator();
    NameSort s{FileTable.records(), names, {}, collator, size_t(lo - 1)};
    if (collator.locale().language() != QLocale::C) {
        s.keys.reserve(size_t(hi - lo + 1));
        for (qsizetype k = 0; k <= hi - lo; ++k)
            s.keys.push_back(collator.sortKey(names[k].toString()));
    }
    s.sort(0, hi - lo);
    return names;
}

qint64 FindSameNames(ProgressHost &host, SameNameSink &sink)
{
    return FindSameNames(host, ResultsOfRun(), sink);
}

qint64 FindSameNames(ProgressHost &host, RunResults &results, SameNameSink &sink)
{
    results.clearSameNames();
    results.sameNamesRan = true;
    host.setProgressText(QStringLiteral("Sorting ") + GroupedForm(recordsInUse()) + QStringLiteral(" files"));
    host.setCaption(host.isMinimised() ? QStringLiteral("Twinfold - Sorting") : QStringLiteral("Twinfold"));
    // A pause is waited out before the run buttons are disabled, so that Continue stays at hand.
    YieldAndWait(host);

    // Counted after the yield: a stop given during it empties the table.
    qsizetype count = recordsInUse();
    const UpperNames names = SortByName(1, count);

    sink.setRunButtonsEnabled(false);
    host.clearBar();
    if (count > 0)
        ProgressStep = float(host.barScaleWidth()) / float(count);
    ProgressPos = 0;

    TreeModel *tree = sink.openWindow();

    // The number of groups, so that the list of them takes its room once.
    qsizetype groups = 0;
    for (qsizetype k = 1; k < count; ++k)
        if (names[k] == names[k - 1] && (k == 1 || names[k - 1] != names[k - 2]))
            ++groups;
    results.reserveSameGroups(groups);

    SameTotal = 0;
    qsizetype s = 1;
    qsizetype mark = 100;
    while (s <= count) {
        const QStringView name = names[s - 1];
        qsizetype e = s;
        while (e <= count && names[e - 1] == name)
            ++e;
        const qsizetype n = e - s;
        if (n > 1) {
            SameGroup g;
            g.shownName = name.toString();
            g.foundName = FileTable.nameOf(FileTable(s)).toByteArray();
            g.members.reserve(n);
            g.inDuplicates.reserve(n);
            for (qsizetype k = s; k < e; ++k) {
                const FileEntry &f = FileTable(k);
                // Its path is a place in the table's book: a file also in the zero-length list
                // shares its bytes with that list's entry.
                g.members.append(FileRef::of(f));
                g.inDuplicates.append(f.Grouped);
            }
            const int group = results.addSameGroup(std::move(g));
            SameTotal += n;
            if (tree)
                sink.groupAdded(*tree, QStringLiteral("P") + QString::number(s), results, group);
        }
        if (s > mark) {
            ProgressPos = ProgressStep * float(e - 1);
            host.fillBar(ProgressPos);
            const QString p = SignedForm(Percent(e - 1, count)) + QStringLiteral(" %");
            host.setProgressText(QStringLiteral("Searching, ") + p + QStringLiteral(" done"));
            if (host.isMinimised())
                host.setCaption(QStringLiteral("Twinfold - ") + p);
            YieldAndWait(host);
            if (SearchState == StateCancelling || SearchState == StateExiting)
                break;
            count = std::min(count, recordsInUse());
            mark = s + 100;
        }
        s = e;
    }

    QString caption = QStringLiteral("Twinfold - Same Name Files");
    const bool anyListed = !results.sameGroups().empty();
    if (!anyListed)
        caption += QStringLiteral(" (empty)");
    else if (tree)
        tree->select(1);
    sink.setWindowCaption(caption);

    sink.setRunButtonsEnabled(true);

    if (SearchState == StateExiting) {
        sink.closeWindow();
    } else {
        EndPhase();
        sink.finishWindow(anyListed);
    }
    return SameTotal;
}

} // namespace tf
