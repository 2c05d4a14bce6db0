// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass screens runs by their first bytes, then by a hash of their last bytes and
// of doubling stretches between, to save reads and comparisons; its findings must be exactly those of the plain procedure, which compares every
// free pair of a run whose first bytes allow it. The plain procedure is written out here and
// both run on random trees.
#include "DupTestSupport.h"

#include "run/Paths.h"
#include "dups/CompareContents.h"
#include "dups/FindDuplicates.h"
#include "dups/ReadAhead.h"
#include "cache/FingerprintCache.h"
#include "platform/Dialogs.h"
#include "support/FixtureTree.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace tf;
using namespace tf::test;

namespace {

bool known(const FileId &id) { return id.inode != 0; }

// The procedure pair by pair, with no screening beyond the first bytes of large runs; each
// comparison holds both files to what the table recorded of them.
void PlainFindDuplicates(FileTable &table, DupResults &r)
{
    r.clear();
    const qsizetype n = table.count();
    qsizetype k = 1;
    while (k <= n && table(k).Size == 0)
        ++k;
    while (k <= n) {
        qsizetype e = k;
        while (e < n && table(e + 1).Size == table(k).Size)
            ++e;
        const bool large = e - k > 15;
        std::vector<QByteArray> heads(size_t(e - k + 1));
        auto headOf = [&](qsizetype j) -> QByteArray & { return heads[size_t(j - k)]; };
        for (qsizetype j = k; j <= e; ++j) {
            FileEntry &f = table(j);
            if (large) {
                QByteArray head(int(qMin<qint64>(f.Size, 512)), '\0');
                const FileHandle h = OpenForRead(table.pathOf(f));
                if (h != InvalidHandle) {
                    if (ReadFull(h, head.data(), head.size()) >= 0)
                        headOf(j) = head;
                    else
                        f.Grouped = true;
                    CloseFileHandle(h);
                }
            }
        }
        std::set<std::pair<quint64, quint64>> settled;
        auto isSettled = [&](const FileEntry &f) {
            return known(f.Id) && settled.count({f.Id.device, f.Id.inode}) > 0;
        };
        auto settle = [&](const FileEntry &f) {
            if (known(f.Id))
                settled.insert({f.Id.device, f.Id.inode});
        };
        for (qsizetype l = k; l < e; ++l) {
            FileEntry &a = table(l);
            int group = 0;
            QString key;
            TreeModel *t = nullptr;
            if (!a.Grouped && !isSettled(a)) {
                for (qsizetype j = l + 1; j <= e; ++j) {
                    FileEntry &b = table(j);
                    if (b.Grouped || isSettled(b) || (known(b.Id) && b.Id == a.Id))
                        continue;
                    if (!headOf(l).isEmpty() && !headOf(j).isEmpty() && headOf(l) != headOf(j))
                        continue;
                    const FileFacts fa{a.Size, a.WriteTime, a.Id}, fb{b.Size, b.WriteTime, b.Id};
                    if (!CompareContents(MeasuredFile{table.pathOf(a), &fa},
                                         MeasuredFile{table.pathOf(b), &fb}, std::function<void()>())
                             .equal)
                        continue;
                    if (group == 0) {
                        if (r.part(r.fillingPart).nodeCount() > r.partLimit) {
                            if (r.extraParts == 3)
                                return;
                            ++r.extraParts;
                            r.fillingPart = r.shownPart = r.extraParts;
                        }
                        t = &r.part(r.fillingPart);
                        key = QStringLiteral("P") + QString::number(j);
                        group = t->addTopLevel(key, QLocale().toString(a.Size) + QStringLiteral(" byte") +
                                                        (a.Size > 1 ? QStringLiteral("s") : QString()),
                                               QStringLiteral("closed"));
                        t->setExpandedPicture(group, QStringLiteral("open"));
                        t->addChild(key, DisplayPath(QFile::decodeName(table.pathOf(a))), QStringLiteral("leaf"));
                        a.Grouped = true;
                        settle(a);
                    }
                    t->addChild(key, DisplayPath(QFile::decodeName(table.pathOf(b))), QStringLiteral("leaf"));
                    b.Grouped = true;
                    settle(b);
                }
            }
            if (group) {
                const int m = t->childrenCount(group);
                t->setText(group, t->text(group) + QStringLiteral(" - %1 duplicates").arg(m));
                r.listedFiles += m;
            }
        }
        for (qsizetype j = k; j <= e; ++j) {
            if (isSettled(table(j)))
                table(j).Grouped = true;
        }
        k = e + 1;
    }
}

struct Findings
{
    QString dump;
    qint64 total = 0;
    int parts = 0;
    QList<bool> grouped;
};

Findings findings(const FileTable &table, const DupResults &r)
{
    Findings f{Dump(r), r.listedFiles, r.extraParts, {}};
    for (qsizetype i = 1; i <= table.count(); ++i)
        f.grouped.append(table(i).Grouped);
    return f;
}

// The shape of a random tree: the sizes its files take, how many files it has at least and
// at most, and where the common first bytes of a family may end.
struct TreeShape
{
    std::vector<qint64> sizes;
    int minFiles;
    int maxFiles;
    std::vector<qint64> cuts; // besides 0 and all but the last byte; negative: from the end
    // Empty: a file differs from its family from its cut to its end. Otherwise it differs
    // only in a stretch of one of these lengths from its cut on, and is its family's again
    // after it (equal first and last bytes, different middle).
    std::vector<qint64> stretches = {};
    // Files spread over this many nested folders (0: all in the tree's root), so several files
    // of a run share a folder and others stand alone in theirs.
    int folders = 0;
};

// Long runs: the hash screening of large runs.
const TreeShape LongRuns{{1, 512, 600, 70000, 140000}, 60, 150, {100, 512, 65536}};
// Runs of up to sixteen files around the length of the first bytes read for small runs: files
// that lie wholly in them, files one byte longer, and longer files that share them.
const TreeShape ShortRuns{{3, 8191, 8192, 8193, 40000}, 40, 75, {100, 8191, 8192}};
// Files that share their first and last bytes and differ in between: around the end of the
// first bytes, the start of the last ones and the ends of the doubling stretches; many whole
// copies of a family (the cut past the end), so ties of three and more go through every stage.
const std::vector<qint64> MiddleCuts{100, 511, 512, 8192, 65536, 66047, 66048, 66100, 197120, 200000,
                                     -4097, -4096, -4095, -1000, qint64(1) << 40, qint64(1) << 40};
const TreeShape LongRunsDifferingInTheMiddle{{70000, 140000, 270000}, 50, 90, MiddleCuts, {1, 3000}};
const TreeShape ShortRunsDifferingInTheMiddle{{66000, 140000, 270000}, 20, 40, MiddleCuts, {1, 3000}};

// A random tree: sizes from the shape's list, contents from a few families that share their
// first bytes up to one of the shape's cuts or all but the last byte, copies, hard links,
// entries listed twice, files that cannot be read or opened, and entries whose recorded length
// is not the file's (`lying`: listed with another size of the shape, as a file that grew or
// shrank since it was measured, or one whose length lies).
QStringList randomTree(FixtureTree &t, quint32 seed, const TreeShape &shape, QStringList &failRead,
                       QStringList &failOpen, QHash<QString, qint64> &lying)
{
    QRandomGenerator rng(seed);
    QStringList loaded;
    const int files = shape.minFiles + int(rng.bounded(shape.maxFiles - shape.minFiles));
    for (int i = 0; i < files; ++i) {
        const qint64 size = shape.sizes[rng.bounded(int(shape.sizes.size()))];
        const int family = int(rng.bounded(3));
        std::vector<qint64> cuts = shape.cuts;
        cuts.push_back(0);
        cuts.push_back(size - 1);
        qint64 cut = cuts[rng.bounded(int(cuts.size()))];
        cut = qBound(qint64(0), cut < 0 ? size + cut : cut, size);
        const int variant = int(rng.bounded(4));
        QByteArray bytes = FixtureTree::pattern(size, family + 1);
        if (shape.stretches.empty()) {
            bytes = bytes.left(int(cut)) + FixtureTree::pattern(size - cut, 100 + variant + 10 * family + int(cut % 997));
        } else {
            const qint64 length = qMin(size - cut, shape.stretches[rng.bounded(int(shape.stretches.size()))]);
            bytes.replace(int(cut), int(length), FixtureTree::pattern(length, 100 + variant + 10 * family + int(cut % 997)));
        }
        QString name = QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
        if (shape.folders > 0) {
            const int folder = int(rng.bounded(shape.folders));
            // Nested: folder 5 is a/a/a/a/a/5, so the path has many components.
            name = QStringLiteral("a/").repeated(folder) + QString::number(folder) + QLatin1Char('/') + name;
        }
        t.write(name, bytes);
        loaded.append(t.path(name));
        const quint32 extra = rng.bounded(100);
        if (extra < 8) {
            HardLink(t.path(name), t.path(name + QStringLiteral(".link")));
            loaded.append(t.path(name + QStringLiteral(".link")));
        } else if (extra < 12) {
            loaded.append(t.path(name));
        } else if (extra < 17) {
            failRead.append(t.path(name));
        } else if (extra < 21) {
            failOpen.append(t.path(name));
        } else if (extra < 26) {
            lying.insert(t.path(name), shape.sizes[rng.bounded(int(shape.sizes.size()))]);
        }
    }
    // Shuffle the table order.
    for (qsizetype i = loaded.size() - 1; i > 0; --i)
        loaded.swapItemsAt(i, qsizetype(rng.bounded(int(i + 1))));
    return loaded;
}

void expectPlainFindingsNow(const TreeShape &shape, bool cached = false);

// The pass's findings, with its readers reading ahead or not, are the plain procedure's.
void expectPlainFindings(const TreeShape &shape)
{
    for (const int readers : {0, 3}) {
        SCOPED_TRACE(readers ? "reading ahead" : "not reading ahead");
        SetReadAheadThreads(readers, /*evenInMemory=*/true);
        expectPlainFindingsNow(shape);
    }
    // With a fingerprint cache, filled by a first pass and used by a second, with readers
    // beside the pass (which then leave out the files the cache sets apart) and without.
    for (const int readers : {0, 3}) {
        SCOPED_TRACE(readers ? "with the fingerprint cache, reading ahead" : "with the fingerprint cache");
        SetReadAheadThreads(readers, /*evenInMemory=*/true);
        expectPlainFindingsNow(shape, /*cached=*/true);
    }
    SetReadAheadThreads(-1);
}

void expectPlainFindingsNow(const TreeShape &shape, bool cached)
{
    DupWindowSide quiet;
    QTemporaryDir cacheDir;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        FileTable table;
        FixtureTree t;
        QStringList failRead, failOpen;
        QHash<QString, qint64> lying;
        const QStringList loaded = randomTree(t, seed, shape, failRead, failOpen, lying);
        LoadTable(table, loaded, false);
        for (qsizetype i = 1; i <= table.count(); ++i)
            table(i).Size = lying.value(table.pathTextOf(i), table(i).Size);
        SortBySize(table, 1, table.count());
        FileFaults::clear();
        for (const QString &p : failRead)
            FileFaults::failRead(p);
        for (const QString &p : failOpen)
            FileFaults::failOpen(p);
        const int limit = seed % 3 == 0 ? 12 : DupResults::DefaultPartLimit;

        // The cache's clock runs ahead: the files were written just now.
        FingerprintCache::Options options;
        options.now = QDateTime::currentSecsSinceEpoch() + 60;
        FingerprintCache cache(cacheDir.filePath(QStringLiteral("seed%1.sqlite").arg(seed)), {}, options);
        std::vector<Findings> rounds;
        for (int round = 0; round < (cached ? 2 : 1); ++round) {
            for (qsizetype i = 1; i <= table.count(); ++i)
                table(i).Grouped = false;
            SetDuplicateCache(cached ? &cache : nullptr);
            ResetRunState();
            BeginRun();
            FakeProgressHost host;
            DupResults screened;
            screened.partLimit = limit;
            FindDuplicates(host, table, screened, quiet);
            SetDuplicateCache(nullptr);
            rounds.push_back(findings(table, screened));
        }
        if (cached) {
            cache.commit();
            EXPECT_GT(cache.rowCount(), 0) << "seed " << seed;
        }
        const Findings a = rounds.back();
        if (cached) {
            EXPECT_EQ(rounds.front().dump, a.dump) << "seed " << seed;
            EXPECT_EQ(rounds.front().grouped, a.grouped) << "seed " << seed;
        }

        for (qsizetype i = 1; i <= table.count(); ++i)
            table(i).Grouped = false;
        DupResults plain;
        plain.partLimit = limit;
        PlainFindDuplicates(table, plain);
        const Findings b = findings(table, plain);

        EXPECT_EQ(a.dump, b.dump) << "seed " << seed;
        EXPECT_EQ(a.total, b.total) << "seed " << seed;
        EXPECT_EQ(a.parts, b.parts) << "seed " << seed;
        EXPECT_EQ(a.grouped, b.grouped) << "seed " << seed;
        EXPECT_GT(a.total, 0) << "seed " << seed << " found nothing: a weak fixture";
        FileFaults::clear();
    }
    ResetRunState();
}

} // namespace

TEST(DuplicateEquivalence, ScreenedPassFindsWhatThePlainProcedureFinds)
{
    expectPlainFindings(LongRuns);
}

TEST(DuplicateEquivalence, SmallRunsScreenedByFirstBytesFindWhatThePlainProcedureFinds)
{
    expectPlainFindings(ShortRuns);
}

TEST(DuplicateEquivalence, FilesSpreadOverNestedFoldersAreFoundAsThePlainProcedureFindsThem)
{
    TreeShape longRuns = LongRunsDifferingInTheMiddle;
    longRuns.folders = 6;
    TreeShape shortRuns = ShortRuns;
    shortRuns.folders = 9;
    expectPlainFindings(longRuns);
    expectPlainFindings(shortRuns);
}

TEST(DuplicateEquivalence, FilesDifferingOnlyInTheMiddleAreToldApartAsThePlainProcedureTellsThem)
{
    expectPlainFindings(LongRunsDifferingInTheMiddle);
    expectPlainFindings(ShortRunsDifferingInTheMiddle);
}
