#pragma once
// The structure stamp: every table of a data folder carries, as its first auxiliary
// password, a text made from the folder's name, so that a table copied in from another
// folder (another company's data, an old copy of the structure) is refused before the
// program works on it. The table rescue writes it (TKwTable::SetTablePasswords) when it
// builds a table; OpenTables reads it every time it opens one.
//
//   folder DATABASE        StampPrefix StampSuffix        "<>"
//   folder NEWTABLELIST    StampSuffix StampPrefix        "><"
//   any other folder       StampPrefix, its first 13 characters, StampSuffix
//                                                         "<PAYROLL2007>"
//
// The folder name is upper-cased first. In the table the stamp is stored upper-cased
// with two blanks in front; ReadStructureStamp gives it back without them.

#include <QChar>
#include <QString>

inline constexpr QChar StampPrefix = u'<';
inline constexpr QChar StampSuffix = u'>';

// The stamp of a folder name (DATABASE, PAYROLL2007 ...), in any case.
QString StructureStampOfName(const QString &DirectoryName);
// The stamp of the folder a path names: its last component ("/srv/HR/DataBase" and
// "F:\HR\DATABASE\" give the stamp of DATABASE). An empty path gives the stamp of an
// empty name.
QString StructureStamp(const QString &DirectoryPath);
// The text a table stores for Stamp: two blanks and the stamp, upper-cased.
QString StoredStructureStamp(const QString &Stamp);
