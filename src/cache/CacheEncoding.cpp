// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings of the fingerprint cache's rows:
//   prints    a file's fingerprints (table `files`): a format byte, then each fingerprint in a
//             compact form (its stage, offset and length, the hash's name only when it is not
//             the pass's, its value), then a check of the row's key and bytes;
//   short     a row of the short files of one device and size (table `runs`): sections of
//             records, each record a file's inode, times and up to three 32-bit hashes,
//             written as distances from the record before, then a check of the row.
// A row whose check fails, or whose bytes are not of these forms, is unknown: never trusted.
#include "cache/CacheEncoding.h"

#include <xxhash.h>

#include <cstring>

namespace tf::encoding {

namespace {

constexpr qsizetype CheckLength = 4;

bool GetBytes(const QByteArray &in, qsizetype &at, QByteArray &v, bool name = false)
{
    if (at + 1 > in.size())
        return false;
    const qsizetype n = quint8(in[at]);
    if (at + 1 + n > in.size())
        return false;
    if (name && QByteArrayView(in.constData() + at + 1, n) == CommonHashName())
        v = CommonHashName();
    else
        v = in.mid(at + 1, n);
    at += 1 + n;
    return true;
}

// Unsigned LEB128: seven bits a byte, the lowest first, the high bit set on all but the last.
void PutVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

bool GetVarint(const QByteArray &in, qsizetype &at, qint64 &v)
{
    quint64 u = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const quint8 b = quint8(in[at++]);
        u |= quint64(b & 0x7f) << shift;
        if ((b & 0x80) == 0) {
            v = qint64(u);
            return true;
        }
    }
    return false;
}

// Format 2, per fingerprint: a byte of its stage (low bits) and two flags, its offset and
// length (LEB128), then its hash's name only when it is not the pass's (flag NamedHash: a
// length byte and the bytes), and its value: 16 bytes, or (flag SizedValue) a length byte
// and the bytes. A fingerprint of the pass's hash costs 20 to 24 bytes (format 1: 43).
constexpr quint8 NamedHash = 0x80;
constexpr quint8 SizedValue = 0x40;
constexpr quint8 StageBits = 0x0f;
constexpr qsizetype PlainValue = 16;

bool ValidStage(quint8 stage)
{
    return stage >= quint8(Stage::Head) && stage <= quint8(Stage::Whole);
}

// Whether a row's last bytes are its check.
bool Checked(std::initializer_list<qint64> key, const QByteArray &in)
{
    if (in.size() < 1 + CheckLength)
        return false;
    const qsizetype n = in.size() - CheckLength;
    const quint32 stored = quint32(quint8(in[n])) | quint32(quint8(in[n + 1])) << 8
                           | quint32(quint8(in[n + 2])) << 16 | quint32(quint8(in[n + 3])) << 24;
    return stored == RowCheck(key, in.constData(), n);
}

quint64 ZigZag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 UnZigZag(quint64 u)
{
    return qint64((u >> 1) ^ (~(u & 1) + 1));
}

// a - b and b + d, wrapping: a record's fields round-trip whatever their values.
qint64 Distance(qint64 a, qint64 b)
{
    return qint64(quint64(a) - quint64(b));
}

qint64 Along(qint64 b, qint64 d)
{
    return qint64(quint64(b) + quint64(d));
}

int VarintLength(quint64 v)
{
    int n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

bool GetVarint(const char *&at, const char *end, quint64 &v)
{
    v = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const quint8 b = quint8(*at++);
        v |= quint64(b & 0x7f) << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

} // namespace

const QByteArray &CommonHashName()
{
    static const QByteArray name("xxh3-128");
    return name;
}

void AppendPrint(QByteArray &out, Stage stage, qint64 offset, qint64 length, QByteArrayView hash,
                 QByteArrayView value)
{
    const bool named = hash != QByteArrayView(CommonHashName());
    const bool sized = value.size() != PlainValue;
    out.append(char(quint8(stage) | (named ? NamedHash : 0) | (sized ? SizedValue : 0)));
    PutVarint(out, quint64(offset));
    PutVarint(out, quint64(length));
    if (named) {
        out.append(char(qMin<qsizetype>(hash.size(), 255)));
        out.append(hash.first(qMin<qsizetype>(hash.size(), 255)));
    }
    if (sized)
        out.append(char(qMin<qsizetype>(value.size(), 255)));
    out.append(value.first(qMin<qsizetype>(value.size(), 255)));
}

QByteArray EncodePrints(const Fingerprints &prints)
{
    QByteArray out;
    out.append(char(PrintsFormat));
    for (const Fingerprint &p : prints)
        AppendPrint(out, p.stage, p.offset, p.length, p.hash, p.value);
    return out;
}

quint32 RowCheck(std::initializer_list<qint64> key, const char *bytes, qsizetype length)
{
    unsigned char k[5 * 8];
    size_t n = 0;
    for (const qint64 v : key)
        for (int i = 0; i < 8 && n < sizeof k; ++i)
            k[n++] = static_cast<unsigned char>(quint64(v) >> (8 * i));
    return quint32(XXH3_64bits_withSeed(bytes, size_t(length), XXH3_64bits(k, n)));
}

void AppendCheck(QByteArray &out, quint32 check)
{
    const char bytes[CheckLength] = {char(check), char(check >> 8), char(check >> 16), char(check >> 24)};
    out.append(bytes, CheckLength);
}

quint32 KeyCheck(const FileKey &key, const char *bytes, qsizetype length)
{
    return RowCheck({qint64(key.device), key.size, qint64(key.inode), key.modifiedNs, key.changedNs}, bytes, length);
}

bool DecodePrints(const FileKey &key, const QByteArray &stored, Fingerprints &prints)
{
    prints.clear();
    if (stored.size() < 1 + CheckLength)
        return false;
    const qsizetype n = stored.size() - CheckLength;
    const quint32 check = quint32(quint8(stored[n])) | quint32(quint8(stored[n + 1])) << 8
                          | quint32(quint8(stored[n + 2])) << 16 | quint32(quint8(stored[n + 3])) << 24;
    if (check != KeyCheck(key, stored.constData(), n))
        return false;
    return DecodeBody(QByteArray::fromRawData(stored.constData(), n), prints);
}

bool DecodeBody(const QByteArray &in, Fingerprints &prints)
{
    prints.clear();
    if (in.isEmpty() || quint8(in[0]) != PrintsFormat)
        return false;
    qsizetype at = 1;
    while (at < in.size()) {
        Fingerprint p;
        const quint8 head = quint8(in[at++]);
        if (!ValidStage(head & StageBits))
            return false;
        p.stage = Stage(head & StageBits);
        if (!GetVarint(in, at, p.offset) || !GetVarint(in, at, p.length))
            return false;
        if (head & NamedHash) {
            if (!GetBytes(in, at, p.hash, true))
                return false;
        } else {
            p.hash = CommonHashName();
        }
        if (head & SizedValue) {
            if (!GetBytes(in, at, p.value))
                return false;
        } else {
            if (at + PlainValue > in.size())
                return false;
            p.value = in.mid(at, PlainValue);
            at += PlainValue;
        }
        prints.append(p);
    }
    return true;
}

void EncodeShortSection(QByteArray &out, qint64 seen, const std::vector<ShortRecord> &records)
{
    PutVarint(out, quint64(seen));
    PutVarint(out, records.size());
    quint64 inode = 0;
    qint64 modified = 0, changed = 0;
    for (const ShortRecord &r : records) {
        const qint64 ticks = r.modifiedNs / 100;
        const quint64 fromOwn = ZigZag(Distance(r.changedNs, r.modifiedNs)); // a multiple of 100
        const quint64 fromLast = ZigZag(Distance(r.changedNs, changed));
        const bool last = VarintLength(fromLast) < VarintLength(fromOwn);
        PutVarint(out, ((r.inode - inode) << 4) | quint64(quint64(r.present & 7) << 1) | (last ? 1 : 0));
        PutVarint(out, ZigZag(Distance(ticks, modified)));
        PutVarint(out, last ? fromLast : fromOwn);
        for (int slot = 0; slot < ShortRecord::Slots; ++slot) {
            if (!r.has(slot))
                continue;
            const quint32 v = r.value[slot];
            const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            out.append(bytes, 4);
        }
        inode = r.inode;
        modified = ticks;
        changed = r.changedNs;
    }
}

bool DecodeShortSections(const ShortRun &run, const QByteArray &in, std::vector<ShortSection> &sections)
{
    sections.clear();
    if (!Checked({qint64(run.device), run.size}, in))
        return false;
    const char *at = in.constData();
    const char *const end = at + in.size() - CheckLength;
    if (at == end || quint8(*at++) != ShortFormat)
        return false;
    while (at < end) {
        ShortSection section;
        quint64 seen = 0, count = 0;
        if (!GetVarint(at, end, seen) || !GetVarint(at, end, count) || count > quint64(end - at))
            return false;
        section.seen = qint64(seen);
        section.records.resize(size_t(count));
        quint64 inode = 0;
        qint64 modified = 0, changed = 0;
        for (ShortRecord &r : section.records) {
            quint64 head = 0, dm = 0, dc = 0;
            if (!GetVarint(at, end, head) || !GetVarint(at, end, dm) || !GetVarint(at, end, dc))
                return false;
            r.inode = inode + (head >> 4);
            r.present = quint8((head >> 1) & 7);
            const qint64 ticks = Along(modified, UnZigZag(dm));
            r.modifiedNs = qint64(quint64(ticks) * 100);
            r.changedNs = Along((head & 1) ? changed : r.modifiedNs, UnZigZag(dc));
            for (int slot = 0; slot < ShortRecord::Slots; ++slot) {
                if (!r.has(slot))
                    continue;
                if (end - at < 4)
                    return false;
                r.value[slot] = quint32(quint8(at[0])) | quint32(quint8(at[1])) << 8
                                | quint32(quint8(at[2])) << 16 | quint32(quint8(at[3])) << 24;
                at += 4;
            }
            if (r.inode < inode)
                return false; // out of order: not a row this program wrote
            inode = r.inode;
            modified = ticks;
            changed = r.changedNs;
        }
        sections.push_back(std::move(section));
    }
    return true;
}

bool ByInode(const ShortRecord &a, const ShortRecord &b)
{
    return a.inode < b.inode;
}

} // namespace tf::encoding

namespace tf {

using namespace encoding;

const Fingerprint *FindFingerprint(const Fingerprints &list, const Fingerprint &like)
{
    for (const Fingerprint &p : list)
        if (p.sameCoverage(like))
            return &p;
    return nullptr;
}

bool ProvenDifferent(const Fingerprints &a, const Fingerprints &b)
{
    for (const Fingerprint &p : a)
        if (const Fingerprint *q = FindFingerprint(b, p); q && q->value != p.value)
            return true;
    return false;
}

void FingerprintCache::EncodingStart(QByteArray &out)
{
    out.clear();
    out.append(char(PrintsFormat));
}

void FingerprintCache::AppendFingerprint(QByteArray &out, Stage stage, qint64 offset, qint64 length,
                                         QByteArrayView hash, QByteArrayView value)
{
    AppendPrint(out, stage, offset, length, hash, value);
}

} // namespace tf
