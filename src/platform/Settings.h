// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace tf::Settings {

// What the program remembers between runs lives in one INI file,
// $XDG_CONFIG_HOME/twinfold/twinfold.conf (~/.config/twinfold/twinfold.conf when the variable is
// unset or not an absolute path), read and written through QSettings, which replaces the file
// atomically when it writes. The path is looked up afresh at every call.
//
// A file that cannot be read or parsed counts as holding nothing: every reader gets its
// default, and nothing is said. A write that fails is dropped silently as well; the settings
// are a convenience, never a reason to stop.
QString filePath();

// The file opened for reading or writing. Readers check readable() first.
std::unique_ptr<QSettings> open();
// True when the file was read whole (or does not exist yet).
bool readable(const QSettings &s);

// The folder a list was last saved in; empty when none is remembered.
QString lastListFolder();
void setLastListFolder(const QString &folder);

// The size a window had when it was last shown, by the window's key ("DuplicateFiles", ...);
// an invalid size when none is remembered.
QSize windowSize(const QString &window);
void setWindowSize(const QString &window, const QSize &size);

// Smart Delete's options as last chosen with OK: whether only expanded groups are treated, and
// which file is kept, by name ("newest", "oldest", "first-target"); nothing when none is
// remembered or the file holds another form.
struct SmartDeleteOptions
{
    bool skipClosedFolders = true;
    QString keep;
};
std::optional<SmartDeleteOptions> smartDeleteOptions();
void setSmartDeleteOptions(const SmartDeleteOptions &options);

// A window's toggle remembered between runs, by the window's key and the toggle's name (the
// duplicate window's "HideLoneFiles", ...): `fallback` when none is remembered (or the file holds
// something else there).
bool windowFlag(const QString &window, const QString &flag, bool fallback);
void setWindowFlag(const QString &window, const QString &flag, bool on);

} // namespace tf::Settings
