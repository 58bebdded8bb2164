#pragma once
// Secondary index definitions of a table, kept in TABLE.IDX beside it (our own file: the
// format's .Xnn/.Ynn pairs are not written). One line per index, UTF-8:
//   name <TAB> fields separated by ";" <TAB> options as a number (TIndexOptions)
// The indexes themselves are built in memory when a cursor orders by them.

#include "platform/dbengine/DbTypes.h"

#include <QString>

namespace hv::paradox::IndexDefinitionFile {

TIndexDefs read(const QString &dbPath);
void write(const QString &dbPath, const TIndexDefs &indexes);

} // namespace hv::paradox::IndexDefinitionFile
