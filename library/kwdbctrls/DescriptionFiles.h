#pragma once
// The two description files kept beside a data folder, KwTable.txt (the fields of every
// table, with defaults) and KwIndex.txt (its indexes). The table components read them to
// repair a table whose index is lost, and the table rescue builds new tables from them.
// Both are edited by hand, one line per table in the system code page:
//
//   EMPLOYEE="員工資料" "EM_NO,A16" "EM_NAME,A20" "SALARY,$,0" "BIRTH,D"
//   EMPLOYEE="PK=EM_NO|p""BYNAME=EM_NAME;EM_NO|m"
//
// In KwIndex.txt every character after an item's closing quote up to the next quote
// starts the next index name, so a blank between two items becomes part of the second
// name; installed files rely on how that has always been read, so it is kept. An index
// over one field takes that field's name whatever name the item gives.

#include "platform/dbengine/DbTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One field of a KwTable.txt line.
struct DescribedField {
    QString name;
    QString typeCode;            // as written: A16, N, $, DT ...
    TFieldType type = ftString;
    int size = 0;                // strings and memos
    QVariant defaultValue;       // invalid when there is none the type accepts
};

struct DescribedTable {
    QString tableName;
    QList<DescribedField> fields;
};

struct DescribedIndex {
    QString name;
    QStringList fields;
    TIndexOptions options;
};

struct DescribedIndexes {
    QString tableName;
    QList<DescribedIndex> indexes;
};

class DescriptionFiles {
public:
    static QString tableFileName() { return QStringLiteral("KwTable.txt"); }
    static QString indexFileName() { return QStringLiteral("KwIndex.txt"); }

    // The folder that holds both files for a session's net file folder: the folder is cut
    // before its first "DATABASE" component (any case), else it is the net folder itself.
    // Both "\" and "/" separate folders; the result uses the separator the path uses.
    static QString folderFor(const QString &netFileDir);
    static QString tablePath(const QString &netFileDir);
    static QString indexPath(const QString &netFileDir);

    // The lines of a description file (code page 950); nullopt when it cannot be read.
    static std::optional<QStringList> readLines(const QString &path);
    // The line whose name before "=" is `tableName` (any case); empty when none is.
    static QString lineFor(const QStringList &lines, const QString &tableName);

    // nullopt when the line is no description (no "=", no name, an unclosed item).
    static std::optional<DescribedTable> parseTableLine(const QString &line);
    static std::optional<DescribedIndexes> parseIndexLine(const QString &line);

    // The field type and size of a type code (an unknown code is a string of size 0).
    static void typeOfCode(const QString &code, TFieldType &type, int &size);
};
