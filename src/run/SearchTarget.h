// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

    bool withSubfolders() const { return itemData != 0; }
};

using TargetList = QVector<SearchTarget>;

// The default target of a drive: its mount point with a trailing '/' and "*.*".
QString DefaultTargetText(const QString &mountPoint);

} // namespace tf
