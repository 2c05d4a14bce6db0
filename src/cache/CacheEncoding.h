// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings of the fingerprint cache's rows (CacheEncoding.cpp has them described): a file's
// fingerprints (table `files`) and a row of short files of one size (table `runs`), each with a
// check of its bytes. Included by the cache's own files only.
#pragma once

#include "cache/FingerprintCache.h"

#include <QByteArray>
#include <QByteArrayView>
#include <initializer_list>
#include <vector>

namespace tf::encoding {

// The encoding of a row's fingerprints: 3 the compact one (see AppendPrint) and a check of the
// row (RowCheck). Rows of the earlier encodings (1: every field written out; 2: compact, no
// check) are unknown: the database is written without syncs (see openDatabase), so a row
// whose bytes cannot be checked cannot be trusted.
constexpr quint8 PrintsFormat = 3;

// The name of the hash the duplicate pass uses, shared by every fingerprint decoded with it.
const QByteArray &CommonHashName();

// Appends one fingerprint in the compact form (flags NamedHash, SizedValue: CacheEncoding.cpp).
void AppendPrint(QByteArray &out, Stage stage, qint64 offset, qint64 length, QByteArrayView hash,
                 QByteArrayView value);

// A row's fingerprints without its check: the format byte, then each in the compact form.
QByteArray EncodePrints(const Fingerprints &prints);

// The check a row carries at its end: the lowest 32 bits of XXH3 of its other bytes, seeded
// with XXH3 of its key (the columns a look-up trusts it by), so a row whose bytes were torn or
// mixed with another's (a crash while the system wrote the database's pages) is unknown, never
// a wrong fingerprint.
quint32 RowCheck(std::initializer_list<qint64> key, const char *bytes, qsizetype length);

// Appends a row's check (4 bytes, little-endian).
void AppendCheck(QByteArray &out, quint32 check);

// RowCheck of the row of a file of `key`.
quint32 KeyCheck(const FileKey &key, const char *bytes, qsizetype length);

// A row's fingerprints, as stored for `key` (format, fingerprints, check); false when it is not
// of this format or fails its check.
bool DecodePrints(const FileKey &key, const QByteArray &stored, Fingerprints &prints);

// The fingerprints of a row without its check (as a row waits to be written).
bool DecodeBody(const QByteArray &in, Fingerprints &prints);

// A row of short files (table `runs`): a format byte, then sections, the one written last
// first, each the time its records were seen (seconds, LEB128), their count and the records in
// the order of their inodes. A record: LEB128 of its inode's distance from the one before (from
// 0) shifted left by four, with its slots present in bits 1 to 3 and in bit 0 how its change
// time is given; its modification time in 100 ns steps from the record before (zigzag LEB128,
// from 0); its change time from its own modification time (bit 0 clear) or from the change
// time of the record before (set), whichever is shorter; then 4 bytes (little-endian) for each
// slot present. So a file of a freshly written tree costs about 11 bytes with one fingerprint.
constexpr quint8 ShortFormat = 1;
constexpr quint64 ShortInodeLimit = quint64(1) << 59; // a record's inode fits its shifted field
constexpr size_t MaxShortRecords = size_t(1) << 20;   // a row's records; older ones go past it

// A section of a row of short files: when its records were seen, and the records.
struct ShortSection
{
    qint64 seen = 0;
    std::vector<ShortRecord> records;
};

// Appends a section (its records in the order of their inodes).
void EncodeShortSection(QByteArray &out, qint64 seen, const std::vector<ShortRecord> &records);

// The sections of the row of `run`, as written; false when the bytes are not a row of this
// format or fail their check.
bool DecodeShortSections(const ShortRun &run, const QByteArray &in, std::vector<ShortSection> &sections);

// The order of a section's records.
bool ByInode(const ShortRecord &a, const ShortRecord &b);

} // namespace tf::encoding
