/*
 * Turns on deferred writes when constructed, so TIniFile writes stay pending until UpdateFile()
 * flushes them.
 */
#include "platform/system/MemIniFile.h"

TMemIniFile::TMemIniFile(const QString &fileName, Encoding encoding)
    : TIniFile(fileName, encoding)
{
    setDeferred(true);
}

bool TMemIniFile::UpdateFile()
{
    return writePendingEdits();
}
