#pragma once
// The validity-check file of a table (TABLE.VAL): this code reads and writes the
// required flag and the default value of fields; pictures, minimum and maximum values
// are read over and kept. A .VAL that carries lookups or referential integrity is left
// untouched (its layout is not documented well enough to rewrite it).

#include "platform/dbengine/paradox/TableFile.h"

#include <QMap>
#include <QVariant>

namespace hv::paradox::ValidityFile {

struct FieldChecks
{
    bool required = false;
    QVariant defaultValue;
};

// Field index -> its checks, for the fields that have any.
QMap<int, FieldChecks> read(const TableFile &table);
// Sets (or, with a null value, removes) a field's default.
void setDefault(const TableFile &table, int field, const QVariant &value);
// Byte 0 of the .VAL must repeat the table's structure counter (header 0x2E).
bool isCurrent(const TableFile &table);

} // namespace hv::paradox::ValidityFile
