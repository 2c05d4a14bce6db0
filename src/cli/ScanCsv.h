// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ListFileWriter.h"

#include <QByteArray>

namespace tf {
class RunResults;
}

namespace tf::cli {

// twinfold-scan's CSV (--csv): a header row, then one row per listed file, each ended by
// `lineEnd`:
//   list,group,size,path,path_bytes,device,inode,mtime
// `list` is "duplicates", "zero-length" or "same-name" (in that order, as the lists follow one
// another); `group` the group's number in its list, from 1 (empty for a zero-length file);
// `size` the file's length in bytes; `path` its text (QFile::decodeName of its bytes, U+FFFD
// where they are not UTF-8) and `path_bytes`, only for a path whose text does not give its
// bytes back, the bytes in base64 (as the JSON's "pathBytes"); `device` and `inode` which file
// it is; `mtime` its modification time, ISO 8601 in UTC to the second (empty for a zero-length
// file whose time could not be read). Fields are quoted as RFC 4180 says: a field that holds a
// comma, a double quote, CR or LF is put in double quotes, each of its quotes doubled. The text
// goes to the sink in pieces of about 64 KiB (ListPieceBytes); gives false once the sink did.
bool CsvTo(const RunResults &results, const QByteArray &lineEnd, const ListFileSink &sink);

// One field as RFC 4180 writes it.
QByteArray CsvField(const QByteArray &text);

} // namespace tf::cli
