// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ListFileWriter.h"

#include <QByteArray>
#include <QList>

namespace tf {

// The text of the zero-length list file: a header with the number of files, an empty line, one
// full path per line, an empty line and the footer; every line ends in CR LF. Paths are the
// files' exact bytes (the file-name encoding), written through AppendListPath.
QByteArray ZeroListText(const QList<QByteArray> &fullPaths);


} // namespace tf
