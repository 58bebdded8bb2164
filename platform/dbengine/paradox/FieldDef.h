#pragma once
// A field of a Paradox table as its header describes it, and the encoding of field values
// inside records: numbers big-endian with the sign transformed so that a byte-wise
// comparison orders them, all-zero bytes meaning blank (null).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace hv::paradox {

enum class FieldType : uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Binary = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0; // the descriptor's size byte (BCD: decimals; BLObs: leader + 10)
    int offset = 0; // in the record, set by layoutFields()

    FieldDef() = default;
    FieldDef(const QString &n, FieldType t, int s = 0);

    int storedSize() const;
    bool isBlob() const;
    bool isKnownType() const;
    // The descriptor size for types whose size is fixed (0 for the others).
    static int fixedSize(FieldType type);
    // One letter as Paradox shows it ("A", "N", "$", "+", ...).
    static QString typeLetter(FieldType type);
    // The lowest file version byte that can hold the type.
    static int minimumVersion(FieldType type);
};

// Gives every field its offset; returns the record size.
int layoutFields(QList<FieldDef> &fields);

// Day number of the format: 0001-01-01 is day 1 (proleptic Gregorian).
int64_t dayNumber(const QDate &date);
QDate dateFromDayNumber(int64_t day);

namespace FieldCodec {

bool isBlank(const unsigned char *data, int length);

// Values of every type but the BLObs: Alpha -> QString, Date -> QDate, Time -> QTime,
// Timestamp -> QDateTime, Short/Long/AutoInc -> int, Number/Currency -> double,
// Logical -> bool, BCD -> double, Bytes (and unknown types) -> QByteArray. Blank -> null.
QVariant decode(const FieldDef &field, const unsigned char *data);
// Writes field.storedSize() bytes; a null variant writes blank. Returns false when the
// value cannot be stored in the field (wrong kind, or out of range).
bool encode(const FieldDef &field, const QVariant &value, unsigned char *data);

// BCD as exact decimal text ("-12.30"), and back.
QString decodeBcdText(const unsigned char *data, int decimals);
bool encodeBcdText(const QString &text, int decimals, unsigned char *data);

void putInt(unsigned char *data, int bytes, int64_t value);
int64_t getInt(const unsigned char *data, int bytes);
void putDouble(unsigned char *data, double value);
double getDouble(const unsigned char *data);

} // namespace FieldCodec

} // namespace hv::paradox
