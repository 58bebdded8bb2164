#pragma once
// What the Paradox fuzz targets share: a folder of their own, files written from the
// input, and a small sound table (made once, through the format layer) whose files the
// targets for companion files and journals start from.

#include <QByteArray>
#include <QString>

namespace FuzzTables {

// A folder that lives as long as the process.
QString folder();
void writeFile(const QString &path, const QByteArray &bytes);
void removeFamily(const QString &dbPath);

struct Sound
{
    QByteArray db, px, mb, val;
};
// A keyed table: ID (long, key), NAME (text), NOTE (memo), SEQ (autoincrement), AMOUNT
// (BCD), with a .VAL holding a default; some memos long enough for the .MB.
const Sound &soundTable();

// Reads every record and value of the table at dbPath as the engine and the scanner
// do; every failure must be a ParadoxError.
void readEverything(const QString &dbPath, const QByteArray &password);

} // namespace FuzzTables
