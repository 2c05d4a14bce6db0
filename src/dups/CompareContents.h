// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ContentHash.h"
#include "platform/FileAccess.h"

#include <QByteArray>
#include <QByteArrayView>
#include <atomic>
#include <functional>
#include <vector>

namespace tf {

// The block size in which file contents are compared.
inline constexpr qint64 CompareBlockSize = 32768;

// How one file fared in a comparison.
enum class FileFate {
    Fine,       // opened, as measured, and read as far as the comparison went
    Changed,    // not the file that was measured: gone, no longer a regular file, another
                // length, time or identity, or it read shorter or longer than its length
    Unreadable, // could not be opened or read (`error` tells why)
};

struct FileOutcome
{
    FileFate fate = FileFate::Fine;
    int error = 0; // the errno value of an unreadable file
};

struct Comparison
{
    bool equal = false;
    FileOutcome first, second;
    // Where two files that read fine parted: the offset and length of the first block whose
    // bytes differ (-1: none was found), and the hash of each file's bytes in that block.
    qint64 partedAt = -1;
    qint64 partedLength = 0;
    ContentHash partedFirst, partedSecond;
    // With CompareHashing::Whole, when both files were read to their end: each file's hash.
    bool wholeHashed = false;
    ContentHash wholeFirst, wholeSecond;
};

// What a comparison hashes of what it reads: the block where two files part (always: two
// hashes of a block), and with Whole also both files as a whole as far as they agree, which
// costs a hash of every byte read (for a fingerprint cache that keeps it).
enum class CompareHashing { Parting, Whole };

// Which file functions a comparison uses: those of the thread that uses the file interface
// (the default), or those made for other threads (OpenForReadConcurrently), so a reader
// thread can compare files beside it.
enum class Access { Pass, Concurrent };

// A file to compare: its path as the file system's bytes, and what the loading walk measured
// of it. With no measurement, the file is held to what it was when it was opened. An unknown
// identity (inode 0) is not checked.
struct MeasuredFile
{
    QByteArray path;
    const FileFacts *measured = nullptr;
    FilePlace place = {}; // its folder, for opens by name when the calling thread keeps it open
};

// Whether two files hold exactly the same bytes. Opens both (OpenForRead), holds each to its
// measurement, reads both in step, block by block, and stops at the first block that differs
// or at the first file that fails or turns out changed (the outcome names it). Equal only
// when, after the last block, both files still have the length, time and identity they were
// measured with (asked of the open files and of their paths again) and a read past the end
// of each gives nothing. `yield` runs before each block and once more before the checks of
// equal contents; it does not look at the run state. Once `abandon` is set, it gives up
// before the next block (not equal, both files fine: a result no one takes). Every handle
// opened here is closed before it returns. Files found different by their bytes give where
// they parted (see Comparison); `hashing` says whether the whole files are hashed too.
Comparison CompareContents(const MeasuredFile &first, const MeasuredFile &second,
                           const std::function<void()> &yield, Access access = Access::Pass,
                           const std::atomic<bool> *abandon = nullptr,
                           CompareHashing hashing = CompareHashing::Parting);

// How many files CompareMany holds open at once beside the first: a 64th of the process's
// limit of open files, 2 to 64 (16 under the usual limit of 1,024), so the readers that compare
// beside the pass (up to 32 of them) keep within it together with the folders kept open.
size_t CompareOpenAtOnce();

// CompareContents of `first` with each of `others` (in the result of the same index), reading
// `first` once for all of them: the others are read in step with it, block by block, and each
// one drops out where it differs, fails or turns out changed; every result is what
// CompareContents of the pair gives. At most CompareOpenAtOnce() of the others are open at
// once: more are compared in batches, each reading `first` again.
std::vector<Comparison> CompareMany(const MeasuredFile &first, const std::vector<MeasuredFile> &others,
                                    const std::function<void()> &yield, Access access = Access::Pass,
                                    const std::atomic<bool> *abandon = nullptr,
                                    CompareHashing hashing = CompareHashing::Parting);

// The same for two files that are held to what they were when they were opened.
bool CompareContents(const QByteArray &first, const QByteArray &second,
                     const std::function<void()> &yield);

// Whether a file, opened afresh, holds exactly `bytes` and is still as measured (the same
// checks as after the last block of a comparison): Fine when it does, Changed when it holds
// anything else. Confirms a verdict that was made from bytes read earlier.
FileOutcome ConfirmContents(const MeasuredFile &file, QByteArrayView bytes, Access access = Access::Pass);

// The outcome of a failed open or read, from its errno value: a file that is gone or is no
// longer a regular file has changed; any other failure makes it unreadable.
FileOutcome FailureOutcome(int error);

} // namespace tf
