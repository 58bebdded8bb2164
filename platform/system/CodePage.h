#pragma once
// Text in the system code page (950, Traditional Chinese Big5 as Microsoft defines it).
// Profile files, description files, update lists and Paradox tables keep their text
// in this code page on disk; inside the program every text is a QString.

#include <QByteArray>
#include <QString>

namespace hv::cp950 {

// Unicode -> code page 950. Characters the code page lacks become '?'.
QByteArray encode(const QString &text);

// Code page 950 -> Unicode. Bytes that form no character become U+FFFD.
QString decode(const QByteArray &bytes);
QString decode(const char *bytes, qsizetype length);

// The longest prefix of `bytes` of at most `maxBytes` bytes that does not split a
// double-byte character.
QByteArray cut(const QByteArray &bytes, qsizetype maxBytes);

// Encodes and cuts in one step: the text as it fits into a field of `maxBytes` bytes.
QByteArray encodeCut(const QString &text, qsizetype maxBytes);

// True when `byte` starts a double-byte character (a lead byte, 0x81..0xFE).
constexpr bool isLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

} // namespace hv::cp950
