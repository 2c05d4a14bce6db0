// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StorageSharing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/btrfs.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <vector>

namespace tf {

namespace {

// One request of one range to one destination: the request's head and its one destination.
struct alignas(file_dedupe_range) OneRange
{
    // The kernel's structure ends in an array of no fixed size, so raw bytes make room for one
    // entry behind the head. The alignment on the struct is what lets head() cast them.
    unsigned char bytes[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)];
    file_dedupe_range &head() { return *reinterpret_cast<file_dedupe_range *>(bytes); }
    file_dedupe_range_info &info() { return head().info[0]; }
};

struct Extent
{
    // Offsets and length are in bytes: `logical` is the place in the file, `physical` the place
    // the file system reports for it.
    quint64 logical = 0, physical = 0, length = 0;
    quint32 flags = 0;
};

// Extents of a map read at most: a file in more pieces than this is not compared.
constexpr size_t MaxExtents = size_t(1) << 20;
constexpr quint32 ExtentsPerCall = 256;

enum class MapState { Read, Inline, Unknown };

// The extent map of an open file (its first `most` extents, all by default); `error` is set when
// it cannot be read.
MapState readMap(int fd, std::vector<Extent> &extents, int &error, size_t most = MaxExtents)
{
    // One block holds the head and the extent array behind it, as the call expects.
    std::vector<char> buffer(sizeof(fiemap) + ExtentsPerCall * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    quint64 start = 0;
    bool first = true;
    for (;;) {
        std::memset(buffer.data(), 0, buffer.size());
        map->fm_start = start;
        // The length shrinks as `start` grows, so that the range always ends at FIEMAP_MAX_OFFSET.
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // Flushing once, before the first batch, gives data still held back a place on disk; later
        // batches continue the same walk.
        map->fm_flags = first ? FIEMAP_FLAG_SYNC : 0;
        map->fm_extent_count = quint32(std::min<size_t>(ExtentsPerCall, most));
        first = false;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            error = errno;
            return MapState::Unknown;
        }
        // Nothing is mapped from `start` on: the file is empty or only a hole is left, so what was
        // gathered is complete.
        if (map->fm_mapped_extents == 0)
            return MapState::Read;
        bool last = false;
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &e = map->fm_extents[i];
            if (e.fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL))
                return MapState::Inline;
            // Here the call itself succeeded, so `error` keeps the value it had.
            if (e.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC))
                return MapState::Unknown;
            extents.push_back(Extent{e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last || extents.size() >= most)
            return MapState::Read;
        if (extents.size() > MaxExtents)
            return MapState::Unknown;
        // The next batch starts where the last extent ends: one at 8192 of length 4096 gives
        // 12288. back() is valid because a batch with no extents has returned above.
        const Extent &end = extents.back();
        start = end.logical + end.length;
        if (start >= FIEMAP_MAX_OFFSET)
            return MapState::Read;
    }
}

// Holds the process-wide range limit; the reference lets SetDedupeRangeBytes() change what
// DedupeFile() reads for each request.
qint64 &rangeBytes()
{
    static qint64 bytes = DedupeRangeBytes;
    return bytes;
}

} // namespace

void SetDedupeRangeBytes(qint64 bytes)
{
    // Keeps the limit above zero, without which DedupeFile() would ask for empty ranges.
    rangeBytes() = bytes > 0 ? bytes : DedupeRangeBytes;
}

int StorageSharingSupport(int fd)
{
    file_dedupe_range nothing;
    // Zeroing leaves the destination count at 0, so the request names no file to change.
    std::memset(&nothing, 0, sizeof nothing);
    return ::ioctl(fd, FIDEDUPERANGE, &nothing) == 0 ? 0 : errno;
}

// `outcome.bytes` is both the progress and the offset used in both files. With the default limit,
// 40 MiB go as requests of 16, 16 and 8 MiB. A length of 0 makes no request and gives Shared.
DedupeOutcome DedupeFile(int source, int destination, qint64 length)
{
    DedupeOutcome outcome;
    while (outcome.bytes < length) {
        OneRange request;
        std::memset(request.bytes, 0, sizeof request.bytes);
        file_dedupe_range &head = request.head();
        file_dedupe_range_info &info = request.info();
        head.src_offset = quint64(outcome.bytes);
        head.src_length = quint64(std::min(length - outcome.bytes, rangeBytes()));
        head.dest_count = 1;
        info.dest_fd = destination;
        info.dest_offset = quint64(outcome.bytes);
        // A failure here is the call's own, so `ofRange` stays false. Success only means that the
        // request was processed; the destination's result is in `info.status`.
        if (::ioctl(source, FIDEDUPERANGE, &head) != 0) {
            outcome.kind = DedupeOutcome::Kind::Refused;
            outcome.error = errno;
            return outcome;
        }
        if (info.status == FILE_DEDUPE_RANGE_DIFFERS) {
            outcome.kind = DedupeOutcome::Kind::Differs;
            return outcome;
        }
        // A negative status is a negated errno, while the "differs" status handled above is
        // positive.
        if (info.status < 0) {
            outcome.kind = DedupeOutcome::Kind::Refused;
            outcome.error = -info.status;
            outcome.ofRange = true;
            return outcome;
        }
        // Without progress the loop would repeat the same request forever.
        if (info.bytes_deduped == 0) {
            outcome.kind = DedupeOutcome::Kind::Refused;
            outcome.error = EIO;
            outcome.ofRange = true;
            return outcome;
        }
        // Advances by what was really shared, so a shortened range is followed by its remainder.
        // The cap keeps the total from passing `length`.
        outcome.bytes += qint64(std::min<quint64>(info.bytes_deduped, head.src_length));
    }
    outcome.kind = DedupeOutcome::Kind::Shared;
    return outcome;
}

bool OnOneFileSystem(int a, int b)
{
    struct stat sa, sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0)
        return false;
    // Equal device numbers settle it; the rest is for btrfs subvolumes, whose numbers differ.
    if (sa.st_dev == sb.st_dev)
        return true;
    struct statfs fa, fb;
    // The type is checked first because the request below is btrfs's own.
    if (::fstatfs(a, &fa) != 0 || ::fstatfs(b, &fb) != 0 || quint64(fa.f_type) != BTRFS_SUPER_MAGIC
        || quint64(fb.f_type) != BTRFS_SUPER_MAGIC)
        return false;
    btrfs_ioctl_fs_info_args ia, ib;
    std::memset(&ia, 0, sizeof ia);
    std::memset(&ib, 0, sizeof ib);
    // Subvolumes of one file system report the same fsid. A failed request counts as "not the
    // same".
    return ::ioctl(a, BTRFS_IOC_FS_INFO, &ia) == 0 && ::ioctl(b, BTRFS_IOC_FS_INFO, &ib) == 0
           && std::memcmp(ia.fsid, ib.fsid, sizeof ia.fsid) == 0;
}

ExtentMatch CompareExtents(int a, int b, int *error)
{
    // The second file's map first: an extent of it that the file system does not mark as shared
    // with any file settles it, and the first one's map is then looked at only for an inline
    // extent (always its only one, at its start).
    int failure = 0;
    std::vector<Extent> ofA, ofB;
    const MapState stateB = readMap(b, ofB, failure);
    if (stateB == MapState::Inline)
        return ExtentMatch::Inline;
    // True for an empty list too, so a second file without extents is not settled here but by the
    // comparison at the end. Two files without extents come out as Same.
    const bool allMarkedShared = std::all_of(ofB.begin(), ofB.end(), [](const Extent &e) {
        return (e.flags & FIEMAP_EXTENT_SHARED) != 0;
    });
    // Once the second map has settled the answer, one extent of the first is enough to detect
    // inline data. If the second map is unknown, the first is still read, since Inline takes
    // precedence over Unknown.
    const MapState stateA = readMap(a, ofA, failure, stateB == MapState::Read && !allMarkedShared ? 1 : MaxExtents);
    if (stateA == MapState::Inline)
        return ExtentMatch::Inline;
    if (stateA != MapState::Read || stateB != MapState::Read) {
        // Stays 0 when a map was read but held an extent of unknown place; if both calls failed,
        // it is the first file's errno, read last.
        if (error)
            *error = failure;
        return ExtentMatch::Unknown;
    }
    if (!allMarkedShared)
        return ExtentMatch::Different;
    if (ofA.size() != ofB.size())
        return ExtentMatch::Different;
    // The logical offset counts as well: the same storage placed elsewhere in the file, say behind
    // a hole, is not a match.
    for (size_t i = 0; i < ofA.size(); ++i)
        if (ofA[i].logical != ofB[i].logical || ofA[i].physical != ofB[i].physical
            || ofA[i].length != ofB[i].length)
            return ExtentMatch::Different;
    return ExtentMatch::Same;
}

QByteArray FileSystemTypeName(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return QByteArray();
    static const struct { quint64 magic; const char *name; } known[] = {
        {BTRFS_SUPER_MAGIC, "btrfs"},   {XFS_SUPER_MAGIC, "xfs"},
        {EXT4_SUPER_MAGIC, "ext4"},     {TMPFS_MAGIC, "tmpfs"},
        {0x4d44, "vfat"},               {0x5346544e, "ntfs"},
        {0x7366746e, "ntfs3"},          {0x2011bab0, "exfat"},
        {0xca451a4e, "bcachefs"},       {0x7461636f, "ocfs2"},
        {NFS_SUPER_MAGIC, "nfs"},       {0xff534d42, "cifs"},
        {0xfe534d42, "smb2"},           {OVERLAYFS_SUPER_MAGIC, "overlay"},
        {0x65735546, "fuse"},           {0x2fc12fc1, "zfs"},
        {F2FS_SUPER_MAGIC, "f2fs"},     {SQUASHFS_MAGIC, "squashfs"},
        {0x9660, "iso9660"},            {REISERFS_SUPER_MAGIC, "reiserfs"},
        {0x3153464a, "jfs"},            {0x01021997, "9p"},
    };
    for (const auto &k : known)
        if (quint64(fs.f_type) == k.magic)
            return k.name;
    // The number is written in lower-case hexadecimal: 0xABCD gives "type 0xabcd".
    return "type 0x" + QByteArray::number(qulonglong(fs.f_type), 16);
}

} // namespace tf
