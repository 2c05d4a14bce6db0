// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the duplicate pass's fingerprint cache on a thread of its own: what it stored is in
// the database once the close has been waited for, and a fault in writing its last rows is
// still reported, on the closer's own thread.
#include "dups/CacheCloser.h"

#include "support/Mounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace tf {
namespace {

Fingerprints PrintsFor(int seed)
{
    return {{Stage::Head, 0, 4096, "xxh3-64", QByteArray::number(seed).repeated(8)}};
}

FileKey KeyFor(quint64 inode)
{
    return FileKey{77, inode, 5000, 1600000000123456789LL, 1600000001987654321LL};
}

struct Reports
{
    QStringList texts;
    std::vector<std::thread::id> threads;
    FingerprintCache::ErrorHook hook()
    {
        return [this](const QString &t) {
            texts.append(t);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class CacheCloserTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + QStringLiteral("/twinfold/fingerprints.sqlite"); }
};

TEST_F(CacheCloserTest, RowsPendingAtTheCloseAreInTheDatabaseOnceItIsWaitedFor)
{
    // Without waiting (the closer's end waits) and with waiting: the next cache sees every row.
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "await" : "the closer's end");
        QDir(QFileInfo(file()).absolutePath()).removeRecursively();
        FingerprintCache::Options o;
        o.rowsPerTransaction = 1000000; // every row is still pending at the close
        {
            CacheCloser closer;
            Reports reports;
            auto cache = std::make_unique<FingerprintCache>(file(), closer.hook(reports.hook()), o);
            ASSERT_TRUE(cache->usable());
            for (int i = 1; i <= 300; ++i)
                cache->store(KeyFor(quint64(i)), PrintsFor(i));
            closer.closeAside(std::move(cache));
            if (wait)
                closer.await();
            EXPECT_TRUE(reports.texts.isEmpty());
        }
        FingerprintCache again(file());
        EXPECT_EQ(again.rowCount(), 300);
        Fingerprints got;
        EXPECT_TRUE(again.lookup(KeyFor(300), got));
        EXPECT_EQ(got, PrintsFor(300));
    }
}

TEST_F(CacheCloserTest, AFaultInWritingTheLastRowsReachesTheHookOnTheClosersThread)
{
    const QString folder = QFileInfo(file()).absolutePath();
    QDir().mkpath(folder);
    test::Mounts mounts;
    if (!mounts.tmpfs(folder, "96k")) {
        std::cout << "[ note ] this process may not mount a small file system; not shown here\n";
        GTEST_SKIP();
    }
    FingerprintCache::Options o;
    o.rowsPerTransaction = 1000000;
    CacheCloser closer;
    Reports reports;
    auto cache = std::make_unique<FingerprintCache>(file(), closer.hook(reports.hook()), o);
    ASSERT_TRUE(cache->usable()) << cache->lastError().toStdString();
    for (int i = 1; i <= 5000; ++i) // far more than 96 KB hold
        cache->store(KeyFor(quint64(i)), PrintsFor(i));
    closer.closeAside(std::move(cache));
    closer.await();
    ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
    EXPECT_TRUE(reports.texts[0].contains("cannot grow")) << reports.texts[0].toStdString();
    EXPECT_EQ(reports.threads[0], std::this_thread::get_id());
    // Handed on once: a round of events afterwards brings nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.texts.size(), 1);
}

} // namespace
} // namespace tf
