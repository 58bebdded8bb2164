#pragma once
// A profile file whose writes are kept in memory until UpdateFile(), for callers that
// write many keys at once (a form saving the places of its labels, panels and grid
// columns): one lock, one rewrite and one sync for the lot instead of one per key.
//
// Reads see the file as TIniFile reads it with the held-back writes on top. UpdateFile()
// takes the file's lock, reads it again when it changed, applies the writes in the order
// they were made and writes it once, so keys that other programs wrote meanwhile stay.
// Writes not yet written when the object is destroyed are dropped, as with the class
// library's memory profile file; call UpdateFile().

#include "platform/system/IniFile.h"

class TMemIniFile : public TIniFile {
public:
    explicit TMemIniFile(const QString &fileName, Encoding encoding = Encoding::Cp950);

    // Writes the held-back changes; true when the file holds them (also when there were
    // none). On failure they stay held back.
    bool UpdateFile();
};
