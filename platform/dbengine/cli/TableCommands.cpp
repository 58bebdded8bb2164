// info and dump: a Paradox table read through the format layer, without locks.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/cli/Commands.h"
#include "platform/dbengine/cli/NumberText.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <cstdio>

namespace hv::cli {

using namespace hv::paradox;

// Splits HALVERN_DB_PASSWORD at newlines and drops empty pieces, so an unset variable gives an
// empty list and "a\n\nb" gives a and b. The bytes are not decoded here.
QList<QByteArray> passwordsFromEnvironment()
{
    QList<QByteArray> list;
    for (const QByteArray &p : qgetenv("HALVERN_DB_PASSWORD").split('\n'))
        if (!p.isEmpty())
            list.append(p);
    return list;
}

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

// Exactly one argument is required. A ParadoxError is rethrown as EDBEngineError with the same
// code and message, so main reports it as "error N".
void openTable(TableFile &table, const QStringList &args, TableFile::OpenMode mode)
{
    if (args.size() != 1)
        throw EDatabaseError(QStringLiteral("one table file expected"));
    try {
        table.open(args.first(), mode, passwordsFromEnvironment());
    } catch (const ParadoxError &e) {
        throw EDBEngineError(e.code(), e.message());
    }
}

QString csvField(const QString &text)
{
    // Quoting is needed only for a comma, a quote, LF or CR; inner quotes are doubled.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// Opens the table in Inspect mode and prints its header facts, one per line.
int infoCommand(const QStringList &args)
{
    TableFile t;
    openTable(t, args, TableFile::OpenMode::Inspect);
    print(QStringLiteral("File: %1\n").arg(QFileInfo(t.path()).fileName()));
    // The version prints as at least two zero-padded hex digits, e.g. 12 becomes 0x0c.
    print(QStringLiteral("Version: 0x%1\n").arg(t.version(), 2, 16, QLatin1Char('0')));
    print(QStringLiteral("Records: %1\n").arg(t.recordCount()));
    print(QStringLiteral("Block size: %1\n").arg(t.blockSize()));
    print(QStringLiteral("Record size: %1\n").arg(t.recordSize()));
    print(QStringLiteral("Key fields: %1\n").arg(t.keyFieldCount()));
    print(QStringLiteral("Change counter: %1\n").arg(t.changeCounter()));
    print(QStringLiteral("Structure counter: %1\n").arg(t.structureCounter()));
    print(QStringLiteral("Autoincrement: %1\n").arg(t.autoIncrement()));
    print(QStringLiteral("Code page: %1\n").arg(t.codePage()));
    print(QStringLiteral("Password protected: %1\n").arg(t.isProtected() ? QStringLiteral("yes") : QStringLiteral("no")));
    print(QStringLiteral("Fields: %1\n").arg(t.fields().size()));
    for (int i = 0; i < t.fields().size(); ++i) {
        const FieldDef &f = t.fields()[i];
        // Each field line holds a 1-based number right-aligned in 3 columns, the name left-aligned
        // in 25, the type letter in 2, and the size. The first keyFieldCount fields get " *".
        print(QStringLiteral("  %1 %2 %3 %4%5\n")
                  .arg(i + 1, 3)
                  .arg(f.name, -25)
                  .arg(FieldDef::typeLetter(f.type), -2)
                  .arg(f.size)
                  .arg(i < t.keyFieldCount() ? QStringLiteral(" *") : QString()));
    }
    return 0;
}

// Opens the table read-only and prints a header line of field names, then one CSV line per record
// index from 0 to recordCount-1.
int dumpCommand(const QStringList &args)
{
    TableFile t;
    openTable(t, args, TableFile::OpenMode::ReadOnly);
    QStringList names;
    for (const FieldDef &f : t.fields())
        names.append(csvField(f.name));
    print(names.join(u',') + u'\n');
    // A ParadoxError while reading records is rethrown after the earlier lines have already
    // reached stdout.
    try {
        for (int r = 0; r < t.recordCount(); ++r) {
            const unsigned char *rec = t.recordData(r);
            QStringList cells;
            for (int i = 0; i < t.fields().size(); ++i) {
                const FieldDef &f = t.fields()[i];
                const QVariant v = t.value(rec, i);
                QString text;
                // An invalid or null value leaves its cell empty.
                if (v.isValid() && !v.isNull()) {
                    switch (f.type) {
                    case FieldType::Date: text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")); break;
                    case FieldType::Time: text = v.toTime().toString(QStringLiteral("HH:mm:ss")); break;
                    case FieldType::Timestamp: text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); break;
                    case FieldType::Logical: text = v.toBool() ? QStringLiteral("T") : QStringLiteral("F"); break;
                    case FieldType::Number:
                    case FieldType::Currency: text = numberText(v.toDouble()); break;
                    // BCD text is decoded from the raw record bytes at the field's offset and
                    // size, not from the QVariant.
                    case FieldType::Bcd: text = FieldCodec::decodeBcdText(rec + f.offset, f.size); break;
                    case FieldType::Alpha:
                    case FieldType::Memo:
                    case FieldType::FormattedMemo: text = v.toString(); break;
                    case FieldType::Short:
                    case FieldType::Long:
                    case FieldType::AutoInc: text = QString::number(v.toInt()); break;
                    default: text = QString::fromLatin1(v.toByteArray().toHex()); break;
                    }
                }
                // Every cell passes through csvField, so Alpha and memo text holding commas or
                // newlines is quoted.
                cells.append(csvField(text));
            }
            print(cells.join(u',') + u'\n');
        }
    } catch (const ParadoxError &e) {
        throw EDBEngineError(e.code(), e.message());
    }
    return 0;
}

} // namespace hv::cli
