// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's operation that makes a file share a kept file's storage (StorageSharer), called
// as a window calls it: a set of files, each with the files kept for it, measured as a list read
// back measures them (LookAtFile), on a btrfs loop image and on ext4.
#include "support/FileBytes.h"
#include "platform/StorageSharing.h"
#include "results/FileChecks.h"
#include "results/SharedStorage.h"
#include "support/FixtureTree.h"
#include "support/TestFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {

FileRef looked(const QString &path)
{
    static QExplicitlySharedDataPointer<PathBook> book(new PathBook);
    FileRef file;
    EXPECT_TRUE(LookAtFile(QFile::encodeName(path), book, file)) << qPrintable(path);
    return file;
}

} // namespace

TEST(SharedStorage, EachFileOfASetSharesTheStorageOfTheFirstKeptFileStillAsCompared)
{
    TestFileSystem fs(QStringLiteral("btrfs"));
    SKIP_WITHOUT(fs);
    const QByteArray contents = FixtureTree::pattern(40000, 4);
    for (const char *f : {"kept", "gone", "m1", "m2", "m3"})
        writeFile(fs.path(QLatin1String(f)), contents);
    const FileRef kept = looked(fs.path(QStringLiteral("kept")));
    const FileRef gone = looked(fs.path(QStringLiteral("gone")));
    ASSERT_EQ(::unlink(QFile::encodeName(fs.path(QStringLiteral("gone"))).constData()), 0);
    const FileRef m1 = looked(fs.path(QStringLiteral("m1"))), m2 = looked(fs.path(QStringLiteral("m2")));
    const FileRef m3 = looked(fs.path(QStringLiteral("m3")));

    // A dry run tells what would be done and changes nothing.
    StorageSharer dry(true);
    const ShareOutcome would = dry.share(m1, {gone, kept});
    EXPECT_EQ(would.kind, ShareOutcome::Kind::WouldShare) << qPrintable(would.reason);
    EXPECT_EQ(would.keptPath, QFile::encodeName(fs.path(QStringLiteral("kept"))));
    EXPECT_NE(extentsOf(fs.path(QStringLiteral("m1"))), extentsOf(fs.path(QStringLiteral("kept"))));

    StorageSharer sharer;
    // The first kept file that is gone is passed over for the next.
    const ShareOutcome first = sharer.share(m1, {gone, kept});
    EXPECT_EQ(first.kind, ShareOutcome::Kind::Shared) << qPrintable(first.reason);
    EXPECT_EQ(first.bytes, 40000);
    EXPECT_EQ(first.keptPath, QFile::encodeName(fs.path(QStringLiteral("kept"))));
    EXPECT_EQ(sharer.share(m2, {kept}).kind, ShareOutcome::Kind::Shared);
    // Asked again: shared already, left alone.
    const ShareOutcome again = sharer.share(m1, {kept});
    EXPECT_EQ(again.kind, ShareOutcome::Kind::AlreadyShared);
    EXPECT_EQ(again.bytes, 40000);
    // No kept file left: the file stays as it is.
    const ShareOutcome none = sharer.share(m3, {gone});
    EXPECT_EQ(none.kind, ShareOutcome::Kind::Skipped);
    EXPECT_EQ(none.reason, QStringLiteral("the kept file: it is gone"));
    EXPECT_EQ(sharer.share(m3, {}).reason, QStringLiteral("the kept file: it is gone"));
    const Extents keptExtents = extentsOf(fs.path(QStringLiteral("kept")));
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("m1"))), keptExtents);
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("m2"))), keptExtents);
    EXPECT_NE(extentsOf(fs.path(QStringLiteral("m3"))), keptExtents);
}

TEST(SharedStorage, SubvolumesOfOneFileSystemShareAndTwoFileSystemsDoNot)
{
    // Two subvolumes of one btrfs file system have device numbers of their own, and can share
    // storage; another btrfs file system cannot.
    TestFileSystem fs(QStringLiteral("btrfs")), other(QStringLiteral("btrfs"));
    SKIP_WITHOUT(fs);
    SKIP_WITHOUT(other);
    for (const char *volume : {"one", "two"})
        ASSERT_EQ(QProcess::execute(QStringLiteral("btrfs"), {QStringLiteral("-q"), QStringLiteral("subvolume"), QStringLiteral("create"),
                                                              fs.path(QLatin1String(volume))}),
                  0);
    const QByteArray contents = FixtureTree::pattern(40000, 6);
    writeFile(fs.path(QStringLiteral("one/kept")), contents);
    writeFile(fs.path(QStringLiteral("two/copy")), contents);
    writeFile(other.path(QStringLiteral("copy")), contents);
    const FileRef kept = looked(fs.path(QStringLiteral("one/kept")));
    const FileRef copy = looked(fs.path(QStringLiteral("two/copy")));
    const FileRef elsewhere = looked(other.path(QStringLiteral("copy")));
    ASSERT_NE(kept.device, copy.device);

    StorageSharer sharer;
    const ShareOutcome shared = sharer.share(copy, {kept});
    EXPECT_EQ(shared.kind, ShareOutcome::Kind::Shared) << qPrintable(shared.reason);
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("two/copy"))), extentsOf(fs.path(QStringLiteral("one/kept"))));
    EXPECT_EQ(sharer.share(copy, {kept}).kind, ShareOutcome::Kind::AlreadyShared);
    const ShareOutcome apart = sharer.share(elsewhere, {kept});
    EXPECT_EQ(apart.kind, ShareOutcome::Kind::Skipped);
    EXPECT_EQ(apart.reason, QStringLiteral("it lies on another file system than the kept file"));
}

TEST(SharedStorage, AFileSystemThatCannotShareIsSaidOnceAndEachOfItsFilesSkipped)
{
    TestFileSystem fs(QStringLiteral("ext4"));
    SKIP_WITHOUT(fs);
    for (const char *f : {"kept", "m1", "m2"})
        writeFile(fs.path(QLatin1String(f)), "same contents");
    const FileRef kept = looked(fs.path(QStringLiteral("kept")));
    StorageSharer sharer;
    const ShareOutcome first = sharer.share(looked(fs.path(QStringLiteral("m1"))), {kept});
    const ShareOutcome second = sharer.share(looked(fs.path(QStringLiteral("m2"))), {kept});
    for (const ShareOutcome &o : {first, second}) {
        EXPECT_EQ(o.kind, ShareOutcome::Kind::Unsupported);
        EXPECT_EQ(o.fileSystem, "ext4");
        EXPECT_EQ(o.mountPoint, QFile::encodeName(fs.root()));
        EXPECT_EQ(o.reason, QStringLiteral("its file system (ext4) cannot share storage between files"));
    }
    EXPECT_TRUE(first.firstOfFileSystem);
    EXPECT_FALSE(second.firstOfFileSystem);
    // What the file system was asked.
    const int fd = ::open(QFile::encodeName(fs.path(QStringLiteral("kept"))).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(StorageSharingSupport(fd), EOPNOTSUPP);
    ::close(fd);
}

} // namespace tf::test
