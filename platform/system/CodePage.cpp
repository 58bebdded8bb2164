#include "platform/system/CodePage.h"

#include <iconv.h>

#include <array>
#include <atomic>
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

namespace {

// One character of code page 950 (one or two bytes) converted by iconv and appended to
// `out`; the number of UTF-16 units appended, 0 when the code page has no such character
// (a replacement character is appended then).
int appendConverted(const unsigned char *bytes, qsizetype length, QString &out)
{
    Converter &c = fromCp950();
    std::lock_guard guard(c.lock);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(bytes));
    size_t inLeft = size_t(length);
    char16_t buffer[4];
    char *outp = reinterpret_cast<char *>(buffer);
    size_t outLeft = sizeof buffer;
    if (iconv(c.cd, &in, &inLeft, &outp, &outLeft) == size_t(-1)) {
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        out.append(QChar(QChar::ReplacementCharacter));
        return 0;
    }
    const int units = int((outp - reinterpret_cast<char *>(buffer)) / 2);
    out.append(QStringView(buffer, units));
    return units;
}

// Two-byte characters as converted before, for text decoded field by field and row by
// row: 0 not converted yet, Unmapped when the code page lacks it, else Known | the
// UTF-16 unit. Entries are written once with the same value by whichever thread comes
// first.
constexpr uint32_t Known = 0x10000;
constexpr uint32_t Unmapped = 0x20000;
std::array<std::atomic<uint32_t>, 0x80 * 0x100> g_pairs{};

} // namespace

QString decode(const char *bytes, qsizetype length)
{
    QString out;
    out.reserve(length);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    while (i < length) {
        if (p[i] < 0x80) { // plain ASCII needs no converter
            out.append(QChar(p[i]));
            ++i;
            continue;
        }
        if (!isLeadByte(p[i]) || i + 1 >= length) {
            appendConverted(p + i, 1, out);
            ++i;
            continue;
        }
        std::atomic<uint32_t> &pair = g_pairs[size_t((p[i] - 0x80) << 8 | p[i + 1])];
        const uint32_t known = pair.load(std::memory_order_relaxed);
        if (known & Known) {
            out.append(QChar(char16_t(known & 0xFFFF)));
        } else if (known == Unmapped) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            const qsizetype before = out.size();
            const int units = appendConverted(p + i, 2, out);
            // Characters beyond one UTF-16 unit are converted each time.
            if (units == 0)
                pair.store(Unmapped, std::memory_order_relaxed);
            else if (units == 1)
                pair.store(Known | out.at(before).unicode(), std::memory_order_relaxed);
        }
        i += 2;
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
