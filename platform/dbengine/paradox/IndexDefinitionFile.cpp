/*
 * Keeps a table's secondary index definitions in its IDX companion file as UTF-8 text, one
 * tab-separated line per index: name, field list, options as an integer. A file that is missing or
 * cannot be opened reads as no indexes. Writing an empty set removes the file; otherwise the whole
 * file is replaced through QSaveFile, and any failure throws a WriteFailure.
 */
#include "platform/dbengine/paradox/IndexDefinitionFile.h"

#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QFile>
#include <QSaveFile>

namespace hv::paradox::IndexDefinitionFile {

TIndexDefs read(const QString &dbPath)
{
    TIndexDefs defs;
    QFile f(TableFile::companionPath(dbPath, QStringLiteral("IDX")));
    if (!f.open(QIODevice::ReadOnly))
        return defs;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QStringList parts = QString::fromUtf8(line).split(u'\t');
        // Skips lines with fewer than three columns or an empty field list, which includes the
        // empty piece after the final newline; extra columns are ignored.
        if (parts.size() < 3 || parts[1].isEmpty())
            continue;
        defs.Add(parts[0], parts[1], TIndexOptions::fromInt(parts[2].toInt()));
    }
    return defs;
}

void write(const QString &dbPath, const TIndexDefs &indexes)
{
    const QString path = TableFile::companionPath(dbPath, QStringLiteral("IDX"));
    if (indexes.Count() == 0) {
        QFile::remove(path);
        return;
    }
    QByteArray text;
    for (const TIndexDef &d : indexes.List())
        text += (d.Name() + u'\t' + d.Fields() + u'\t' + QString::number(d.Options().toInt()) + u'\n').toUtf8();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot write %1").arg(path));
}

} // namespace hv::paradox::IndexDefinitionFile
