/*
 * Reads and rewrites a table's companion VAL file. parse walks the fixed header and each entry's
 * fixed part into Entry values, and refuses any file it could not rebuild. read turns the entries
 * into FieldChecks with decoded defaults, and isCurrent compares the file's first byte with the
 * table's structure counter. setDefault parses the file, edits one field's entry, drops entries
 * left empty, and rebuilds the whole file from a header, the entries and a footer describing the
 * table's fields, then replaces the old file in one commit.
 */
#include "platform/dbengine/paradox/ValidityFile.h"

#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/system/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace hv::paradox::ValidityFile {

namespace {

constexpr int BodyStart = 0x35;
constexpr int EntryFixed = 0x1C;

// Little-endian: the bytes 01 00 00 00 give 1; put32 writes the same layout.
uint32_t get32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// One field's checks; each optional value is present in the file only when its flag word is
// nonzero.
struct Entry
{
    int field = 0;
    bool required = false;
    QByteArray minimum, maximum, defaultValue, picture; // stored bytes, empty = absent
};

QString valPath(const TableFile &table) { return TableFile::companionPath(table.path(), QStringLiteral("VAL")); }

// Parses the body; false when the file has parts this code does not rewrite.
bool parse(const TableFile &table, const QByteArray &data, QList<Entry> &entries)
{
    if (data.size() < BodyStart)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    // Any nonzero word at 0x0D makes the whole file unparsable, so read reports no checks and
    // setDefault refuses to rewrite it.
    if (get32(p + 0x0D) != 0)
        return false;
    // The entry count is one byte, the same byte setDefault writes from entries.size().
    const int count = p[2];
    int pos = BodyStart;
    for (int i = 0; i < count; ++i) {
        if (pos + EntryFixed > data.size())
            return false;
        const unsigned char *e = p + pos;
        Entry entry;
        entry.field = e[0];
        // An index past the table's fields or a nonzero word at entry offset 4 rejects the whole
        // file, not just this entry.
        if (entry.field >= table.fields().size() || get32(e + 4))
            return false;
        // Minimum, maximum and default each take the field's stored size; with size 4 and all
        // three flags set, 12 bytes follow the fixed part.
        const int size = table.fields()[entry.field].storedSize();
        entry.required = e[2] != 0;
        const int pictureLength = e[1];
        pos += EntryFixed;
        // Copies n bytes at pos only when present, advancing pos; an absent value leaves `into`
        // empty, and a truncated file yields false.
        auto take = [&](QByteArray &into, bool present, int n) {
            if (!present)
                return true;
            if (pos + n > data.size())
                return false;
            into = data.mid(pos, n);
            pos += n;
            return true;
        };
        // The order minimum, maximum, default, picture must match the order setDefault appends
        // them; a picture needs both its flag and a nonzero length from byte 1.
        if (!take(entry.minimum, get32(e + 0x0C), size) || !take(entry.maximum, get32(e + 0x10), size)
            || !take(entry.defaultValue, get32(e + 0x14), size)
            || !take(entry.picture, get32(e + 0x18) && pictureLength, pictureLength))
            return false;
        entries.append(entry);
    }
    return true;
}

} // namespace

QMap<int, FieldChecks> read(const TableFile &table)
{
    QMap<int, FieldChecks> checks;
    QFile f(valPath(table));
    // A missing file and an unparsable one both give an empty map, not an error.
    if (!f.open(QIODevice::ReadOnly))
        return checks;
    QList<Entry> entries;
    if (!parse(table, f.readAll(), entries))
        return checks;
    for (const Entry &e : entries) {
        FieldChecks c;
        c.required = e.required;
        const FieldDef &def = table.fields()[e.field];
        // BLOb defaults are not decoded; an entry with only the required flag still appears, with
        // a null default.
        if (!e.defaultValue.isEmpty() && !def.isBlob())
            c.defaultValue = FieldCodec::decode(def, reinterpret_cast<const unsigned char *>(e.defaultValue.constData()));
        checks.insert(e.field, c);
    }
    return checks;
}

bool isCurrent(const TableFile &table)
{
    QFile f(valPath(table));
    // A table without a VAL file counts as current.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray first = f.read(1);
    // An empty file is never current.
    return first.size() == 1 && uint8_t(first[0]) == table.structureCounter();
}

void setDefault(const TableFile &table, int field, const QVariant &value)
{
    const FieldDef &def = table.fields()[field];
    if (def.isBlob())
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("A BLOb field has no default: %1").arg(def.name));
    QList<Entry> entries;
    QFile existing(valPath(table));
    // A parse failure throws before anything is written, so an unrewritable file stays as it was.
    if (existing.open(QIODevice::ReadOnly)) {
        if (!parse(table, existing.readAll(), entries))
            throw ParadoxError(ErrorCode::NotSupported,
                               QStringLiteral("The validity checks of %1 cannot be rewritten").arg(table.path()));
        existing.close();
    }
    // A null or invalid value leaves these bytes zero; when isBlank accepts them, the default is
    // removed instead of set.
    QByteArray stored(def.storedSize(), '\0');
    if (value.isValid() && !value.isNull()
        && !FieldCodec::encode(def, value, reinterpret_cast<unsigned char *>(stored.data())))
        throw ParadoxError(ErrorCode::ValueOutOfRange, QStringLiteral("Default out of range: %1").arg(def.name));
    const bool blank = FieldCodec::isBlank(reinterpret_cast<const unsigned char *>(stored.constData()), int(stored.size()));
    bool found = false;
    for (Entry &e : entries)
        if (e.field == field) {
            e.defaultValue = blank ? QByteArray() : stored;
            found = true;
        }
    // A blank default for a field with no entry adds nothing.
    if (!found && !blank) {
        Entry e;
        e.field = field;
        e.defaultValue = stored;
        entries.append(e);
    }
    // Entries left with no check at all are dropped, so removing a default leaves no empty entry
    // behind.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry &e) {
                      return !e.required && e.minimum.isEmpty() && e.maximum.isEmpty()
                             && e.defaultValue.isEmpty() && e.picture.isEmpty();
                  }), entries.end());

    QByteArray out(BodyStart, '\0');
    out[0] = char(table.structureCounter());
    out[1] = char(table.version() >= 0x0B ? 0x0B : 0x09);
    out[2] = char(entries.size());
    for (const Entry &e : entries) {
        QByteArray fixed(EntryFixed, '\0');
        auto *p = reinterpret_cast<unsigned char *>(fixed.data());
        p[0] = uint8_t(e.field);
        p[1] = uint8_t(e.picture.size());
        p[2] = e.required ? 1 : 0;
        // Each flag is written as 1 when its value is present, mirroring what parse tests.
        put32(p + 0x0C, e.minimum.isEmpty() ? 0 : 1);
        put32(p + 0x10, e.maximum.isEmpty() ? 0 : 1);
        put32(p + 0x14, e.defaultValue.isEmpty() ? 0 : 1);
        put32(p + 0x18, e.picture.isEmpty() ? 0 : 1);
        out += fixed + e.minimum + e.maximum + e.defaultValue + e.picture;
    }
    // The size of header plus entries, taken before the footer is appended.
    put32(reinterpret_cast<unsigned char *>(out.data()) + 9, uint32_t(out.size()));
    // Footer: the table's field list.
    const int n = int(table.fields().size());
    // Footer layout: a 16-bit field count, four zero bytes, 1-based 16-bit field numbers, a type
    // and size byte per field, the padded table name, then zero-terminated field names; for 3
    // fields that is 2+4+6+6 bytes before the name.
    QByteArray footer(2 + 4, '\0');
    footer[0] = char(n & 0xFF);
    footer[1] = char(n >> 8);
    for (int i = 0; i < n; ++i) {
        footer.append(char((i + 1) & 0xFF));
        footer.append(char((i + 1) >> 8));
    }
    for (const FieldDef &f : table.fields()) {
        footer.append(char(f.type));
        footer.append(char(f.size));
    }
    QByteArray name = cp950::encodeCut(QFileInfo(table.path()).fileName().toUpper(), 78);
    // The name is cut to 78 bytes, so its 79-byte slot always ends in at least one zero byte.
    footer.append(name + QByteArray(79 - name.size(), '\0'));
    for (const FieldDef &f : table.fields())
        footer.append(cp950::encodeCut(f.name, 25) + '\0');
    out += footer;

    // QSaveFile replaces the old file only on commit; on any failure the previous file remains.
    QSaveFile save(valPath(table));
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot write %1").arg(valPath(table)));
}

} // namespace hv::paradox::ValidityFile
