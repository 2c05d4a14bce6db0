// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass, over the table sorted by size, one size stretch (the records of one
// size) after another:
//   look up   every candidate in the fingerprint cache before anything is read
//             (pass/CacheView.cpp);
//   read      the first bytes (and the last ones of longer files) of a stretch's members, by
//             readers ahead of the pass where there are any (pass/ReadPlan.cpp), else by the
//             pass itself;
//   screen    the members into sets that may hold equal contents, by those bytes and, in a
//             large stretch, by hashes of further stretches of bytes
//             (pass/SizeStretchScreening.cpp);
//   compare   the pairs still tied, in full, and group the equal ones (this file);
//   store     what the stretch computed of its members in the cache (pass/CacheView.cpp).
// Between the stages and within them the pass yields (the window stays responsive), waits
// while paused and ends on a stop or exit.
#include "dups/FindDuplicates.h"

#include "dups/pass/Pass.h"
#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "dups/DupSink.h"
#include "results/RunResults.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace tf {

namespace {

FingerprintCache *g_cache = nullptr;

} // namespace

namespace pass {

Pass::Pass(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink)
    : m_host(host), m_table(table), m_r(results), m_sink(sink), m_n(table.count()),
      m_cache(g_cache && g_cache->usable() ? g_cache : nullptr)
{
}

void Pass::run()
{
    start();
    qsizetype k = 1;
    while (k <= m_n && m_table(k).Size == 0)
        ++k;
    lookUpPass(k);
    quint32 folders = 0;
    for (qsizetype j = k; j <= m_n; ++j)
        if (const quint32 f = m_table(j).Folder; f != FileEntry::NoFolder)
            folders = std::max(folders, f + 1);
    m_folders = std::make_unique<FolderDescriptors>(folders, FolderDescriptors::defaultBudget());
    const int readers = ReadAheadThreads();
    if (readers > 0) {
        m_readers = std::make_unique<HeadReaders>(readers, ReadWindow, m_folders.get());
        m_planE = k - 1;
        m_planJ = k;
    }
    // The records examined to their end: a pass that ends before the last one was stopped
    // (or found its list full).
    qsizetype examined = k - 1;
    // The sort before the pass takes no yield, so one comes before the first size stretch: the
    // readers' first reads are not added to the time the events wait.
    const bool started = yieldAndGoOn();
    while (started && k <= m_n) {
        const SizeStretch stretch = stretchFrom(k);
        const qsizetype e = stretch.last;
        const bool goOn = examineStretch(k, e);
        if (goOn)
            examined = e;
        m_sink.groupsFinal();
        if (stretch.large())
            std::vector<Head>().swap(m_heads); // the first bytes of a large stretch go with it
        if (!goOn || !yieldAndGoOn())
            break;
        k = e + 1;
    }
    m_readers.reset();
    m_folders.reset();
    m_r.duplicatesStopped = examined < m_n && !m_r.duplicatesFull;
    finish();
}

void Pass::start()
{
    m_r.clearDuplicates();
    m_r.duplicatesRan = true;
    m_host.clearProgress();
    m_sink.passStarted();
}

bool Pass::yieldAndGoOn()
{
    YieldAndWait(m_host);
    return SearchState != StateCancelling && SearchState != StateExiting;
}

void Pass::progress(qsizetype p, qsizetype e)
{
    const bool inSet = e - p > LargeStretchSpan;
    m_host.showProgress(p, m_n);
    if (!m_host.showsProgressText())
        return;
    QString percent;
    if (inSet)
        percent = SignedTenths(RoundHalfEven(1000.0 * double(p) / double(m_n)));
    else
        percent = SignedForm(RoundHalfEven(100.0 * double(p) / double(m_n)));
    percent += QStringLiteral(" %");
    if (inSet) {
        m_host.setProgressText(QStringLiteral("Searching (set of ") + GroupedForm0(e - p) +
                               QStringLiteral(" files) ") + percent + QStringLiteral(" done"));
    } else {
        m_host.setProgressText(QStringLiteral("Searching, ") + percent + QStringLiteral(" done"));
        if (m_host.isMinimised())
            m_host.setCaption(QStringLiteral("Twinfold - ") + percent);
    }
}

bool Pass::roomForGroup()
{
    if (m_sink.roomForGroup())
        return true;
    m_r.duplicatesFull = true;
    return false;
}

FileFacts Pass::measured(const FileEntry &f)
{
    FileFacts facts;
    facts.size = f.Size;
    facts.time = f.WriteTime;
    facts.id = f.Id;
    return facts;
}

bool Pass::asMeasured(FileHandle h, const FileEntry &f)
{
    FileTime time = 0;
    FileId id;
    return FileSizeOf(h) == f.Size && LastWriteTimeOfHandle(h, time) && time == f.WriteTime
           && FileIdOf(h, id) && (!idKnown(f.Id) || id == f.Id);
}

void Pass::report(const FileEntry &f, int error)
{
    const QByteArray path = pathOf(f);
    if (m_reported.contains(path))
        return;
    m_reported.insert(path);
    m_host.cannotRead(path, error);
}

void Pass::setAside(qsizetype j, qsizetype k, const FileOutcome &outcome)
{
    m_out[size_t(j - k)] = 1;
    if (outcome.fate == FileFate::Unreadable)
        report(m_table(j), outcome.error);
}

FileHandle Pass::openMember(qsizetype j, qsizetype k)
{
    const FileEntry &f = m_table(j);
    const FileHandle h = OpenForRead(pathOf(f), placeOf(f));
    if (h == InvalidHandle) {
        setAside(j, k, FailureOutcome(errno));
        return InvalidHandle;
    }
    if (!asMeasured(h, f)) {
        CloseFileHandle(h);
        setAside(j, k, {FileFate::Changed, 0});
        return InvalidHandle;
    }
    return h;
}

bool Pass::readMember(FileHandle h, char *buffer, qint64 n, qsizetype j, qsizetype k)
{
    const qint64 got = ReadFull(h, buffer, n);
    if (got == n)
        return true;
    setAside(j, k, got < 0 ? FileOutcome{FileFate::Unreadable, errno} : FileOutcome{FileFate::Changed, 0});
    return false;
}

bool Pass::withHeads(qsizetype k, qsizetype e) const
{
    return e - k + 1 >= ((m_cache && kept(m_table(k).Size)) || (m_readers && PairHeads) ? 2 : SmallHeadsFrom);
}

bool Pass::compare(qsizetype l, qsizetype j, qsizetype k)
{
    const FileEntry &a = m_table(l);
    const FileEntry &b = m_table(j);
    const FileFacts fa = measured(a);
    const FileFacts fb = measured(b);
    const HeadReaders::Pair *made = madePair(l, j, k);
    const Comparison *beside = made ? nullptr : madeBeside(l, j);
    if (made || beside) {
        Comparison c = made ? made->comparison : *beside;
        if (c.equal) {
            c.first = stillMeasured(a);
            c.second = c.first.fate == FileFate::Fine ? stillMeasured(b) : FileOutcome();
            c.equal = c.first.fate == FileFate::Fine && c.second.fate == FileFate::Fine;
        }
        if (c.first.fate != FileFate::Fine)
            setAside(l, k, c.first);
        if (c.second.fate != FileFate::Fine)
            setAside(j, k, c.second);
        keepComparison(l, j, k, c);
        return c.equal;
    }
    const Comparison c = CompareContents(measuredFile(a, fa), measuredFile(b, fb),
                                         [this] { m_host.yield(); }, Access::Pass, nullptr, hashingOf(l, k));
    keepComparison(l, j, k, c);
    if (c.first.fate != FileFate::Fine)
        setAside(l, k, c.first);
    if (c.second.fate != FileFate::Fine)
        setAside(j, k, c.second);
    return c.equal;
}

FileOutcome Pass::stillMeasured(const FileEntry &f)
{
    FileFacts now;
    if (!MeasureFileIn(m_table.folderOf(f), m_table.nameOf(f), now, FilePlace{m_folders.get(), f.Folder, 0}))
        return FailureOutcome(errno);
    if (now.size != f.Size || now.time != f.WriteTime || (idKnown(f.Id) && !(now.id == f.Id)))
        return {FileFate::Changed, 0};
    return {};
}

bool Pass::confirm(qsizetype j, qsizetype k, bool large)
{
    const FileEntry &f = m_table(j);
    const FileFacts facts = measured(f);
    const Head &head = m_heads[size_t(j - k)];
    const QByteArrayView bytes = large ? QByteArrayView(head.bytes) : QByteArrayView(head.small, head.length);
    const int made = large ? -1 : madeIndex(j, k);
    const FileOutcome *beside =
        large ? confirmedBeside(j, k)
              : made >= 0 && size_t(made) < m_stretchRead.confirmedMade.size() && m_stretchRead.confirmedMade[size_t(made)]
                  ? &m_stretchRead.confirmed[size_t(made)]
                  : nullptr;
    const FileOutcome outcome = beside ? (beside->fate == FileFate::Fine ? stillMeasured(f) : *beside)
                                       : ConfirmContents(measuredFile(f, facts), bytes);
    if (outcome.fate == FileFate::Fine)
        return true;
    setAside(j, k, outcome);
    return false;
}

void Pass::settle(const FileEntry &f, int group)
{
    if (idKnown(f.Id))
        m_settled.emplace(std::pair(f.Id.device, f.Id.inode), group);
}

bool Pass::settled(const FileEntry &f) const
{
    return idKnown(f.Id) && !m_settled.empty() && m_settled.count({f.Id.device, f.Id.inode}) > 0;
}

bool Pass::examineStretch(qsizetype k, qsizetype e)
{
    const bool large = e - k > LargeStretchSpan;
    m_settled.clear();
    m_member.assign(size_t(e - k + 1), 0);
    const bool goOn = compareStretch(k, e, large);
    storeStretch(k, e);
    // The other names of settled files take no further part either; each is recorded as
    // another name of its group's member.
    if (!m_settled.empty()) {
        for (qsizetype j = k; j <= e; ++j) {
            FileEntry &f = m_table(j);
            if (!idKnown(f.Id))
                continue;
            const auto it = m_settled.find({f.Id.device, f.Id.inode});
            if (it == m_settled.end())
                continue;
            if (!m_member[size_t(j - k)])
                m_r.addDupOtherName(it->second, FileRef::of(m_table, f));
            f.Grouped = true;
        }
    }
    return goOn;
}

bool Pass::compareStretch(qsizetype k, qsizetype e, bool large)
{
    readHeads(k, e);
    m_beside.clear();
    if (e > k && !screen(k, e, large))
        return false;
    if (large && !compareBeside(k))
        return false;
    std::vector<qsizetype> cand;
    for (qsizetype l = k; l < e; ++l) {
        FileEntry &first = m_table(l);
        int group = -1;
        if (!first.Grouped && !isOut(l, k) && !settled(first)) {
            candidates(l, k, e, cand);
            for (qsizetype j : cand) {
                // A first member found changed takes no further part, even in its group.
                if (isOut(l, k))
                    break;
                FileEntry &other = m_table(j);
                const bool sameFile = idKnown(other.Id) && other.Id == first.Id;
                bool equal = false;
                bool worked = false; // a comparison read the files
                if (!other.Grouped && !isOut(j, k) && !sameFile && !settled(other)) {
                    const Verdict v = byHeads(l, j, k, large);
                    worked = v != Verdict::Different;
                    if (v == Verdict::Compare && provenDifferent(l, j, k))
                        worked = false; // fingerprints known from earlier runs differ
                    else if (v == Verdict::Compare)
                        equal = compare(l, j, k);
                    else if (v == Verdict::Equal)
                        equal = confirm(l, k, large) && confirm(j, k, large);
                }
                if (equal) {
                    if (group < 0) {
                        if (!roomForGroup())
                            return false;
                        group = m_r.addDupGroup(first.Size);
                        m_r.addDupMember(group, FileRef::of(m_table, first));
                        m_r.addDupMember(group, FileRef::of(m_table, other));
                        m_sink.groupAdded(group, j);
                        first.Grouped = true;
                        m_member[size_t(l - k)] = 1;
                        settle(first, group);
                    } else {
                        m_r.addDupMember(group, FileRef::of(m_table, other));
                        m_sink.memberAdded(group);
                    }
                    other.Grouped = true;
                    m_member[size_t(j - k)] = 1;
                    settle(other, group);
                }
                // A pair told apart by the first bytes held in memory costs too little to
                // yield for; the yield after each first member follows soon.
                if ((worked || equal) && !yieldAndGoOn())
                    return false;
            }
        }
        if (group >= 0) {
            m_r.completeDupGroup(group);
            m_sink.groupCompleted(group);
        }
        progress(l, e);
        if (!yieldAndGoOn())
            return false;
    }
    progress(e, e);
    return true;
}

void Pass::finish()
{
    const bool exiting = SearchState == StateExiting;
    if (!exiting)
        EndPhase();
    m_sink.passEnded(!m_r.dupGroups().empty(), exiting);
}

} // namespace pass

void SetDuplicateCache(FingerprintCache *cache)
{
    g_cache = cache;
}

FingerprintCache *DuplicateCache()
{
    return g_cache;
}

FingerprintCacheOptions DuplicatePassCacheOptions()
{
    FingerprintCacheOptions options;
    options.rowsPerTransaction = 4096;
    options.writeAside = true;
    options.openOnFirstUse = true;
    return options;
}

void FindDuplicates(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink)
{
    pass::Pass(host, table, results, sink).run();
}

} // namespace tf
