// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tf::Settings {

namespace {

// Keeps a few preferences as key/value pairs in an INI file. A getter or setter opens its own
// QSettings through open() and drops it on return, so calls share nothing but the file and need no
// order. Getters test readable(), then accept a value only in the expected type and form, falling
// back to an empty result or the caller's default. Setters skip that test; their change is written
// out when the local QSettings is destroyed.
const QString LastFolderKey = QStringLiteral("Lists/LastFolder");
const QString SkipClosedFoldersKey = QStringLiteral("SmartDelete/SkipClosedFolders");
const QString KeepKey = QStringLiteral("SmartDelete/Keep");

QString windowKey(const QString &window)
{
    // "DuplicateFiles" gives "Windows/DuplicateFilesSize". windowFlag() builds its keys on the
    // same prefix, so a flag named "Size" would land on this entry.
    return QStringLiteral("Windows/") + window + QStringLiteral("Size");
}

} // namespace

QString filePath()
{
    // GenericConfigLocation follows XDG_CONFIG_HOME (an absolute path) and HOME at every call.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/twinfold/twinfold.conf");
}

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

bool readable(const QSettings &s)
{
    return s.status() == QSettings::NoError;
}

QString lastListFolder()
{
    const auto s = open();
    if (!readable(*s))
        return QString();
    const QVariant v = s->value(LastFolderKey);
    // A missing key yields an invalid variant, and INI text with an unquoted comma yields a string
    // list; both fail the type test.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void setLastListFolder(const QString &folder)
{
    const auto s = open();
    s->setValue(LastFolderKey, folder);
}

QSize windowSize(const QString &window)
{
    const auto s = open();
    if (!readable(*s))
        return QSize();
    const QVariant v = s->value(windowKey(window));
    if (v.typeId() != QMetaType::QSize)
        return QSize();
    const QSize size = v.toSize();
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

void setWindowSize(const QString &window, const QSize &size)
{
    // A size such as 0 x 300 is ignored, and the size remembered earlier stays.
    if (!size.isValid() || size.isEmpty())
        return;
    const auto s = open();
    s->setValue(windowKey(window), size);
}

std::optional<SmartDeleteOptions> smartDeleteOptions()
{
    const auto s = open();
    if (!readable(*s))
        return std::nullopt;
    const QVariant skip = s->value(SkipClosedFoldersKey);
    const QVariant keep = s->value(KeepKey);
    // Both keys must be present as text: with one missing, the other is not used alone.
    if (skip.typeId() != QMetaType::QString || keep.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString skipText = skip.toString();
    if (skipText != QLatin1String("true") && skipText != QLatin1String("false"))
        return std::nullopt;
    const QString keepText = keep.toString();
    if (keepText != QLatin1String("newest") && keepText != QLatin1String("oldest")
        && keepText != QLatin1String("first-target"))
        return std::nullopt;
    return SmartDeleteOptions{skipText == QLatin1String("true"), keepText};
}

void setSmartDeleteOptions(const SmartDeleteOptions &options)
{
    const auto s = open();
    // Stored as the exact words smartDeleteOptions() accepts; any other spelling would make it
    // return nothing.
    s->setValue(SkipClosedFoldersKey, options.skipClosedFolders ? QStringLiteral("true") : QStringLiteral("false"));
    s->setValue(KeepKey, options.keep);
}

bool windowFlag(const QString &window, const QString &flag, bool fallback)
{
    const auto s = open();
    if (!readable(*s))
        return fallback;
    const QVariant v = s->value(QStringLiteral("Windows/") + window + flag);
    // The INI file gives a truth value back as text.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Only these lower-case words count; "1" or "True" gives the fallback.
    if (v.typeId() == QMetaType::QString && (v.toString() == QLatin1String("true") || v.toString() == QLatin1String("false")))
        return v.toString() == QLatin1String("true");
    return fallback;
}

void setWindowFlag(const QString &window, const QString &flag, bool on)
{
    const auto s = open();
    s->setValue(QStringLiteral("Windows/") + window + flag, on ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tf::Settings
