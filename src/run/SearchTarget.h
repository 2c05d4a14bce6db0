// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/WalkFilter.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace tf {

// One line of the target list: a folder ending in '/' directly followed by a spec list
// ("/home/ann/*.TXT;*.DOC"), with its item data (non-zero: sub-folders are searched too) and
// its selection mark. The text is lossless (platform/LosslessText.h): a folder whose name is
// not UTF-8 keeps its exact bytes, which the walks take back with LosslessBytes.
struct SearchTarget
{
    QString text;
    qint32 itemData = 1;
    bool selected = true;
    // A reference ("keep") target: its files are never marked or removed, whichever rule
    // chooses what to keep.
    bool reference = false;
    // A file target (the command line's): these names of the folder alone, each its exact
    // bytes followed by a zero byte, and nothing else of it; each name takes the place in the
    // order of the targets of one target of its own, as if each had been given alone (the
    // text's spec list is then only what the line shows). Empty: the folder's files that
    // match the spec list.
    QByteArray files = {};
    // What every walk leaves out of this target beyond its spec list (null: nothing).
    WalkFilterRef filter = {};

    bool withSubfolders() const { return itemData != 0 && files.isEmpty(); }
    // The places the target takes in the order of the targets: one, or one per named file.
    qint32 places() const { return files.isEmpty() ? 1 : qint32(files.count('\0')); }
};

using TargetList = QVector<SearchTarget>;

// The default target of a drive: its mount point with a trailing '/' and "*.*".
QString DefaultTargetText(const QString &mountPoint);

} // namespace tf
