#include "platform/system/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace hv::cp950 {
namespace {

// glibc's "CP950" is Microsoft's table (Qt's "CP950" would be IBM's, which differs).
// One converter per direction, guarded: iconv_t keeps shift state between calls.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from))
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between UTF-16LE and CP950");
    }
    ~Converter() { iconv_close(cd); }
};

Converter &toCp950()
{
    static Converter c("CP950", "UTF-16LE");
    return c;
}

Converter &fromCp950()
{
    static Converter c("UTF-16LE", "CP950");
    return c;
}

} // namespace

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    Converter &c = toCp950();
    std::lock_guard guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);

    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype i = 0;
    const qsizetype n = text.size();
    char buffer[8];
    while (i < n) {
        // One character (one or two UTF-16 units) at a time, so that a character the
        // code page lacks can be replaced on its own.
        qsizetype len = QChar::isHighSurrogate(units[i]) && i + 1 < n ? 2 : 1;
        char *in = const_cast<char *>(reinterpret_cast<const char *>(units + i));
        size_t inLeft = size_t(len) * 2;
        char *outp = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(c.cd, &in, &inLeft, &outp, &outLeft) == size_t(-1)) {
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
        } else {
            out.append(buffer, outp - buffer);
        }
        i += len;
    }
    return out;
}

QString decode(const char *bytes, qsizetype length)
{
    QString out;
    out.reserve(length);
    Converter &c = fromCp950();
    std::lock_guard guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);

    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    char16_t buffer[4];
    while (i < length) {
        if (p[i] < 0x80) { // plain ASCII needs no converter
            out.append(QChar(p[i]));
            ++i;
            continue;
        }
        qsizetype len = isLeadByte(p[i]) && i + 1 < length ? 2 : 1;
        char *in = const_cast<char *>(reinterpret_cast<const char *>(p + i));
        size_t inLeft = size_t(len);
        char *outp = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        if (iconv(c.cd, &in, &inLeft, &outp, &outLeft) == size_t(-1)) {
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            out.append(QStringView(buffer, (outp - reinterpret_cast<char *>(buffer)) / 2));
        }
        i += len;
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QByteArray cut(const QByteArray &bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    if (maxBytes <= 0)
        return {};
    // Walk characters from the start: a lead byte always begins a two-byte character.
    qsizetype i = 0;
    while (i < maxBytes) {
        qsizetype len = isLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return bytes.left(i);
}

QByteArray encodeCut(const QString &text, qsizetype maxBytes)
{
    return cut(encode(text), maxBytes);
}

} // namespace hv::cp950
