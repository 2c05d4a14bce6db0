// SPDX-License-Identifier: GPL-3.0-or-later
#include "samename/SameNames.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/ThreadCrew.h"
#include "run/FileTable.h"
#include "results/RunResults.h"
#include "samename/SameNameSink.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace tf {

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

// The number of threads the sort's work is spread over: fewer for a short range.
int sortThreads(qsizetype n)
{
    return int(std::clamp<qsizetype>(n / 32768, 1, SortThreads()));
}

// The C locale's compare of two names without regard to case, as Qt's: UTF-16 unit by unit,
// each folded to its case-folded form (a low surrogate behind a high one folding the code point
// they make), the folded values compared as numbers, and a name before the longer names it
// begins. Inlined for ASCII, where almost every name lies.
inline char32_t foldedUnit(char16_t u, char16_t before)
{
    if (u < 0x80)
        return char16_t(u - u'A') < 26 ? char32_t(u + 32) : char32_t(u);
    if (QChar::isLowSurrogate(u) && QChar::isHighSurrogate(before))
        return QChar::toCaseFolded(QChar::surrogateToUcs4(before, u));
    return QChar::toCaseFolded(char32_t(u));
}

int foldedOrder(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    for (qsizetype k = 0; k < n; ++k) {
        if (x[k] == y[k])
            continue; // equal so far, so a unit equal in both folds alike
        const char32_t fx = foldedUnit(x[k], k > 0 ? x[k - 1] : 0);
        const char32_t fy = foldedUnit(y[k], k > 0 ? y[k - 1] : 0);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The first eight bytes of a sequence of numbers below 2^21 written as UTF-8 writes code points
// (which keeps their order, and no number begins another's bytes), as one number: a sequence
// whose bytes begin lower comes first. Missing bytes are 0, below every byte written.
struct PrefixWriter
{
    quint64 prefix = 0;
    int room = 64;

    bool full() const { return room == 0; }
    void byte(quint32 b)
    {
        if (room > 0) {
            room -= 8;
            prefix |= quint64(b) << room;
        }
    }
    void put(char32_t v)
    {
        if (v < 0x80) {
            byte(v);
        } else if (v < 0x800) {
            byte(0xC0 | (v >> 6));
            byte(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            byte(0xE0 | (v >> 12));
            byte(0x80 | ((v >> 6) & 0x3F));
            byte(0x80 | (v & 0x3F));
        } else {
            byte(0xF0 | (v >> 18));
            byte(0x80 | ((v >> 12) & 0x3F));
            byte(0x80 | ((v >> 6) & 0x3F));
            byte(0x80 | (v & 0x3F));
        }
    }
};

// The start of a name's folded units: names whose starts differ are in the order of their
// starts under foldedOrder.
quint64 foldedPrefix(QStringView name)
{
    PrefixWriter w;
    const char16_t *u = name.utf16();
    for (qsizetype k = 0; k < name.size() && !w.full(); ++k)
        w.put(foldedUnit(u[k], k > 0 ? u[k - 1] : 0));
    return w.prefix;
}

// A name's place in the range with the start of its sort key.
struct Keyed
{
    quint64 prefix;
    quint32 name;
};

// Collation keys of the names made by ICU with the collation QCollator uses for the locale
// without regard to case (secondary strength, normalisation on), all in one block: comparing
// two keys' bytes gives the collation's order of the names.
class IcuKeys
{
public:
    // False when ICU has no collator for the locale; the sort then compares by QCollator.
    bool make(const QLocale &locale, const UpperNames &names, int threads)
    {
        const QByteArray id = locale.name().toLatin1();
        const qsizetype n = names.size();
        std::vector<std::vector<quint8>> blocks(static_cast<size_t>(threads));
        std::vector<std::vector<quint32>> ends(static_cast<size_t>(threads));
        std::atomic<bool> failed{false};
        OnThreads(threads, n, [&](int t, qsizetype lo, qsizetype hi) {
            UErrorCode status = U_ZERO_ERROR;
            UCollator *c = ucol_open(id.constData(), &status);
            ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
            ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
            if (U_FAILURE(status)) {
                failed = true;
                ucol_close(c);
                return;
            }
            std::vector<quint8> &block = blocks[size_t(t)];
            std::vector<quint32> &end = ends[size_t(t)];
            end.reserve(size_t(hi - lo));
            block.reserve(size_t(hi - lo) * 24);
            for (qsizetype k = lo; k < hi; ++k) {
                const QStringView name = names[k];
                const qsizetype at = qsizetype(block.size());
                qsizetype room = 16 + 2 * name.size();
                for (;;) {
                    block.resize(size_t(at + room));
                    const int32_t length = ucol_getSortKey(c, reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size()),
                                                           block.data() + at, int32_t(room));
                    if (length <= 0) {
                        failed = true;
                        break;
                    }
                    if (length <= room) {
                        block.resize(size_t(at + length));
                        break;
                    }
                    room = length;
                }
                if (block.size() > std::numeric_limits<quint32>::max())
                    failed = true;
                if (failed)
                    break;
                end.push_back(quint32(block.size()));
            }
            ucol_close(c);
        });
        if (failed)
            return false;
        // One block for all, each key's end in it.
        size_t total = 0;
        for (const auto &b : blocks)
            total += b.size();
        if (total > std::numeric_limits<quint32>::max())
            return false;
        m_bytes.reserve(total);
        m_end.reserve(size_t(n));
        for (int t = 0; t < threads; ++t) {
            const quint32 base = quint32(m_bytes.size());
            m_bytes.insert(m_bytes.end(), blocks[size_t(t)].begin(), blocks[size_t(t)].end());
            std::vector<quint8>().swap(blocks[size_t(t)]);
            for (quint32 e : ends[size_t(t)])
                m_end.push_back(base + e);
        }
        return true;
    }

    // The key's first eight bytes, 0 for those it does not have.
    quint64 prefix(quint32 a) const
    {
        const quint32 s = a == 0 ? 0 : m_end[a - 1];
        const quint32 l = std::min<quint32>(m_end[a] - s, 8);
        quint64 p = 0;
        for (quint32 k = 0; k < l; ++k)
            p |= quint64(m_bytes[s + k]) << (56 - 8 * k);
        return p;
    }

    int compare(quint32 a, quint32 b) const
    {
        const quint32 sa = a == 0 ? 0 : m_end[a - 1], sb = b == 0 ? 0 : m_end[b - 1];
        const quint32 la = m_end[a] - sa, lb = m_end[b] - sb;
        const int c = std::memcmp(m_bytes.data() + sa, m_bytes.data() + sb, std::min(la, lb));
        return c != 0 ? c : la < lb ? -1 : la > lb ? 1 : 0;
    }

private:
    std::vector<quint8> m_bytes;
    std::vector<quint32> m_end;
};

// The program's quicksort with the last entry of a range as its pivot, over entries that
// carry the rank of their name (names of one rank are exactly equal; a lower rank is a name
// the compare puts first) and the place they came from. Comparing ranks gives every compare
// the same outcome as comparing the names, so the entries end in the order the quicksort
// gives the names, equal names included.
struct RankSort
{
    struct Entry
    {
        quint32 rank;
        quint32 from;
    };
    std::vector<Entry> entries;

    int compare(qsizetype a, qsizetype b) const
    {
        const quint32 x = entries[size_t(a)].rank, y = entries[size_t(b)].rank;
        return x < y ? -1 : x > y ? 1 : 0;
    }

    void exchange(qsizetype a, qsizetype b) { std::swap(entries[size_t(a)], entries[size_t(b)]); }

    // One partition over the indexes lo..hi with the last entry as the pivot; gives the
    // pivot's final place.
    qsizetype partition(qsizetype lo, qsizetype hi)
    {
        // The pivot stays at hi until the loop ends, so it is compared in place.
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

    // Sorts the entries on `threads` threads: large parts are taken by idle threads.
    void sort(int threads)
    {
        const qsizetype n = qsizetype(entries.size());
        const auto part = [this](qsizetype lo, qsizetype hi) { return partition(lo, hi); };
        if (threads == 1)
            SortAlone(0, n - 1, part);
        else
            SortOnThreads(0, n - 1, threads, 65536, part, part);
    }
};

// Sorts `order` with `less` on a few threads: stretches sorted apart, then merged.
template <typename T, typename Less>
void sortOnThreads(std::vector<T> &order, int threads, const Less &less)
{
    const qsizetype n = qsizetype(order.size());
    std::vector<qsizetype> bounds;
    for (int t = 0; t <= threads; ++t)
        bounds.push_back(n * t / threads);
    OnThreads(threads, n, [&](int, qsizetype lo, qsizetype hi) { std::sort(order.begin() + lo, order.begin() + hi, less); });
    std::vector<T> other(order.size());
    while (bounds.size() > 2) {
        std::vector<qsizetype> merged;
        const int pairs = int(bounds.size() - 1) / 2;
        std::vector<std::thread> crew;
        for (int p = 0; p < pairs; ++p) {
            const qsizetype lo = bounds[size_t(2 * p)], mid = bounds[size_t(2 * p + 1)], hi = bounds[size_t(2 * p + 2)];
            crew.emplace_back([&, lo, mid, hi] {
                std::merge(order.begin() + lo, order.begin() + mid, order.begin() + mid, order.begin() + hi, other.begin() + lo, less);
            });
            merged.push_back(lo);
        }
        if ((bounds.size() - 1) % 2 == 1) {
            // An odd stretch out stays as it is.
            const qsizetype lo = bounds[bounds.size() - 2];
            std::copy(order.begin() + lo, order.end(), other.begin() + lo);
            merged.push_back(lo);
        }
        for (std::thread &c : crew)
            c.join();
        merged.push_back(n);
        bounds = std::move(merged);
        order.swap(other);
    }
}

// The collation of the name sort: the default locale, without regard to case.
QCollator nameCollator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

void UpperNames::fill(const FileTable &table, qsizetype lo, qsizetype hi, int threads)
{
    const qsizetype n = hi - lo + 1;
    m_at.assign(size_t(n), 0);
    // A name of ASCII bytes is its own text; its upper case changes a to z alone. Other names
    // are decoded and put in upper case, once to learn their length and once to copy them.
    const auto ascii = [](QByteArrayView name) {
        char any = 0;
        for (const char c : name)
            any |= c;
        return (any & 0x80) == 0;
    };
    OnThreads(threads, n, [&](int, qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            const FileEntry &e = table(lo + k);
            const QByteArrayView name = table.nameOf(e);
            m_at[size_t(k)] = quint64(ascii(name) ? name.size() : table.upperNameOf(e).size());
        }
    });
    quint64 at = 0;
    for (quint64 &place : m_at) {
        const quint64 length = place;
        if (length > LengthMask)
            qFatal("A file name is longer than the name sort takes");
        place = at << LengthBits | length;
        at += length;
    }
    m_text.resize(qsizetype(at));
    char16_t *text = reinterpret_cast<char16_t *>(m_text.data());
    OnThreads(threads, n, [&](int, qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            const FileEntry &e = table(lo + k);
            const QByteArrayView name = table.nameOf(e);
            char16_t *out = text + (m_at[size_t(k)] >> LengthBits);
            if (ascii(name)) {
                for (const char c : name)
                    *out++ = char16_t(c >= 'a' && c <= 'z' ? c - 32 : c);
            } else {
                const QString upper = table.upperNameOf(e);
                std::copy_n(upper.utf16(), upper.size(), out);
            }
        }
    });
}

void UpperNames::reorder(const std::vector<quint32> &from)
{
    std::vector<quint64> at(m_at.size());
    for (size_t k = 0; k < at.size(); ++k)
        at[k] = m_at[from[k]];
    m_at.swap(at);
}

NameOrder SortByName(const FileTable &table, qsizetype lo, qsizetype hi, int threads)
{
    NameOrder sorted;
    UpperNames &names = sorted.names;
    lo = std::max<qsizetype>(lo, 1);
    hi = std::min(hi, table.size());
    if (lo > hi)
        return sorted;
    const qsizetype n = hi - lo + 1;
    if (n >= qsizetype(std::numeric_limits<quint32>::max()))
        qFatal("The name sort takes fewer than 4,294,967,295 records");
    if (threads <= 0)
        threads = sortThreads(n);
    threads = int(std::clamp<qsizetype>(threads, 1, std::max<qsizetype>(1, n)));
    names.fill(table, lo, hi, threads);
    if (lo == hi) {
        sorted.records.assign(1, quint32(lo));
        return sorted;
    }
    const QCollator collator = nameCollator();
    const bool plain = collator.locale().language() == QLocale::C;

    // The names' ranks: their places in the order of the compare, exactly equal names sharing
    // one. The order is found on a few threads by the quickest compare that gives it: the C
    // locale's compare inlined, or collation keys; it is then checked pair by pair against the
    // collator itself, and found again with the collator where the two disagree.
    const auto exactLess = [&](quint32 a, quint32 b) { return exactOrder(names[a], names[b]) < 0; };
    std::vector<quint32> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), quint32(0));
    IcuKeys keys;
    const bool keyed = !plain && keys.make(collator.locale(), names, threads);
    if (plain || keyed) {
        // Sorted by the starts of their keys, the whole compare only where the starts are equal.
        std::vector<Keyed> starts(static_cast<size_t>(n));
        OnThreads(threads, n, [&](int, qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k)
                starts[size_t(k)] = {plain ? foldedPrefix(names[k]) : keys.prefix(quint32(k)), quint32(k)};
        });
        sortOnThreads(starts, threads, [&](const Keyed &a, const Keyed &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            const int c = plain ? foldedOrder(names[a.name], names[b.name]) : keys.compare(a.name, b.name);
            return c != 0 ? c < 0 : exactLess(a.name, b.name);
        });
        for (qsizetype k = 0; k < n; ++k)
            order[size_t(k)] = starts[size_t(k)].name;
    }
    keys = IcuKeys();

    // Each name's step from the one before it: 1 where the compare puts it after, 0 where the
    // two are equal; a name the collator puts before the one ahead of it means the order found
    // is not the collator's.
    std::vector<quint32> step(static_cast<size_t>(n));
    std::atomic<bool> disagrees{false};
    const auto checkSteps = [&](bool untilDisagreement) {
        OnThreads(threads, n - 1, [&](int, qsizetype from, qsizetype to) {
            const QCollator own = nameCollator();
            for (qsizetype k = from + 1; k <= to && !(untilDisagreement && disagrees); ++k) {
                const QStringView a = names[order[size_t(k - 1)]], b = names[order[size_t(k)]];
                int c = own.compare(a, b);
                if (c == 0)
                    c = exactOrder(a, b);
                if (c > 0)
                    disagrees = true;
                step[size_t(k)] = c < 0 ? 1 : 0;
            }
        });
    };
    checkSteps(true);
    if (disagrees) {
        std::iota(order.begin(), order.end(), quint32(0));
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            const int c = collator.compare(names[a], names[b]);
            return c != 0 ? c < 0 : exactLess(a, b);
        });
        checkSteps(false);
    }

    // The program's quicksort over the ranks, then the records and names moved to their places.
    RankSort sort;
    sort.entries.resize(size_t(n));
    quint32 rank = 0;
    for (qsizetype k = 0; k < n; ++k) {
        rank += step[size_t(k)];
        sort.entries[order[size_t(k)]].rank = rank;
    }
    for (qsizetype k = 0; k < n; ++k)
        sort.entries[size_t(k)].from = quint32(k);
    std::vector<quint32>().swap(order);
    std::vector<quint32>().swap(step);
    sort.sort(threads);

    std::vector<quint32> from(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k)
        from[size_t(k)] = sort.entries[size_t(k)].from;
    std::vector<RankSort::Entry>().swap(sort.entries);
    names.reorder(from);
    // The records by their numbers in the table: the range's place k holds record lo + from[k].
    for (quint32 &record : from)
        record += quint32(lo);
    sorted.records = std::move(from);
    return sorted;
}

qint64 FindSameNames(ProgressHost &host, const FileTable &table, SameNameSink &sink)
{
    return FindSameNames(host, table, ResultsOfRun(), sink);
}

qint64 FindSameNames(ProgressHost &host, const FileTable &table, RunResults &results, SameNameSink &sink)
{
    results.clearSameNames();
    results.sameNamesRan = true;
    host.setProgressText(QStringLiteral("Sorting ") + GroupedForm(table.count()) + QStringLiteral(" files"));
    host.setCaption(host.isMinimised() ? QStringLiteral("Twinfold - Sorting") : QStringLiteral("Twinfold"));
    // A pause is waited out before the run buttons are disabled, so that Continue stays at hand.
    YieldAndWait(host);

    // Counted after the yield: a stop given during it empties the table. A stop given during it
    // ends the analysis before it lists anything.
    const qsizetype inUse = table.count();
    const bool stoppedAtStart = SearchState == StateCancelling || SearchState == StateExiting;
    qsizetype count = stoppedAtStart ? 0 : inUse;
    bool stopped = stoppedAtStart && inUse > 0;
    const NameOrder sorted = SortByName(table, 1, count);
    const UpperNames &names = sorted.names;

    host.clearProgress();

    sink.passStarted();

    // The number of groups, so that the list of them takes its room once.
    qsizetype groups = 0;
    for (qsizetype k = 1; k < count; ++k)
        if (names[k] == names[k - 1] && (k == 1 || names[k - 1] != names[k - 2]))
            ++groups;
    results.reserveSameGroups(groups);

    qint64 total = 0;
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
            g.foundName = table.nameOf(table(sorted.records[size_t(s - 1)])).toByteArray();
            // Shown as ever (QFile::decodeName, in upper case): the name compared differs from it
            // only where the bytes are not UTF-8.
            g.shownName = QFile::decodeName(g.foundName).toUpper();
            g.members.reserve(n);
            g.inDuplicates.reserve(n);
            for (qsizetype k = s; k < e; ++k) {
                const FileEntry &f = table(sorted.records[size_t(k - 1)]);
                // Its path is a place in the table's book: a file also in the zero-length list
                // shares its bytes with that list's entry.
                g.members.append(FileRef::of(table, f));
                g.inDuplicates.append(f.Grouped);
            }
            const int group = results.addSameGroup(std::move(g));
            total += n;
            sink.groupAdded(group, s);
        }
        if (s > mark) {
            host.showProgress(e - 1, count);
            const QString p = SignedForm(Percent(e - 1, count)) + QStringLiteral(" %");
            host.setProgressText(QStringLiteral("Searching, ") + p + QStringLiteral(" done"));
            if (host.isMinimised())
                host.setCaption(QStringLiteral("Twinfold - ") + p);
            YieldAndWait(host);
            // The records after this group are not walked.
            if (SearchState == StateCancelling || SearchState == StateExiting) {
                stopped = e <= count;
                break;
            }
            // The order names records of the table as it was: one emptied since is read no further.
            if (table.count() < inUse) {
                stopped = e <= count;
                break;
            }
            mark = s + 100;
        }
        s = e;
    }

    results.sameNamesStopped = stopped;
    const bool exiting = SearchState == StateExiting;
    if (!exiting)
        EndPhase();
    sink.passEnded(!results.sameGroups().empty(), exiting);
    return total;
}

} // namespace tf
