// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/CompareContents.h"

#include "app/ProgressHost.h"
#include "platform/FileAccess.h"

#include <QByteArray>
#include <cstring>

namespace tf {

namespace {

// Closes the handles on every way out.
struct HandlePair
{
    FileHandle a = InvalidHandle;
    FileHandle b = InvalidHandle;
    ~HandlePair()
    {
        CloseFileHandle(a);
        CloseFileHandle(b);
    }
};

} // namespace

bool CompareContents(const QString &first, const QString &second,
                     const std::function<void()> &yield)
{
    HandlePair h;
    h.a = OpenForRead(first);
    if (h.a == InvalidHandle)
        return false;
    h.b = OpenForRead(second);
    if (h.b == InvalidHandle)
        return false;
    const qint64 length = FileSizeOf(h.a);
    if (length < 0 || length != FileSizeOf(h.b))
        return false;

    QByteArray bufA(int(qMin(length, CompareBlockSize)), '\0');
    QByteArray bufB(bufA.size(), '\0');
    qint64 remaining = length;
    for (;;) {
        if (yield)
            yield();
        if (remaining == 0)
            return true;
        const qint64 n = qMin(remaining, CompareBlockSize);
        // A read that delivers fewer bytes than asked (the file was shortened meanwhile) or
        // fails ends the comparison as unequal. ReadFull goes on after a short read from the
        // kernel, so only the true end of the file gives fewer bytes.
        if (ReadFull(h.a, bufA.data(), n) != n)
            return false;
        if (ReadFull(h.b, bufB.data(), n) != n)
            return false;
        if (std::memcmp(bufA.constData(), bufB.constData(), size_t(n)) != 0)
            return false;
        remaining -= n;
    }
}

bool CompareContents(const QString &first, const QString &second, ProgressHost &host)
{
    return CompareContents(first, second, [&host] { host.yield(); });
}

} // namespace tf
