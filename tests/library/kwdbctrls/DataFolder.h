#pragma once
// Shared pieces of the data-service tests: a folder of real Paradox tables opened as a
// database of the default session, and the message log every message box writes to.

#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TTable.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace dstest {

class DataFolder {
public:
    explicit DataFolder(const QString &databaseName)
    {
        m_database.SetDatabaseName(databaseName);
        m_database.SetDriverName(QStringLiteral("STANDARD"));
        m_database.SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
        m_database.SetLoginPrompt(false);
        m_database.Open();
    }

    QString path() const { return m_dir.path(); }
    TDatabase &database() { return m_database; }
    QString name() const { return m_database.DatabaseName(); }

    // A Paradox table with the given fields, keyed on `key` when not empty.
    void createTable(const QString &table, const QList<TFieldDef> &fields, const QString &key,
                     const QList<QVariantList> &rows)
    {
        TTable t;
        t.SetDatabaseName(name());
        t.SetTableName(table);
        t.SetTableType(ttParadox);
        for (const TFieldDef &def : fields)
            t.FieldDefs().Add(def);
        if (!key.isEmpty())
            t.IndexDefs().Add(QString(), key, ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        for (const QVariantList &row : rows)
            t.AppendRecord(row);
        t.Close();
    }

    // A table component on one of the folder's tables, open.
    std::unique_ptr<TTable> open(const QString &table)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(name());
        t->SetTableName(table);
        t->Open();
        return t;
    }

    // Every record of a table, its fields in order.
    QList<QVariantList> rows(const QString &table)
    {
        QList<QVariantList> out;
        auto t = open(table);
        for (t->First(); !t->Eof(); t->Next()) {
            QVariantList row;
            for (int i = 0; i < t->FieldCount(); ++i)
                row << t->Fields(i)->Value();
            out << row;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    TDatabase m_database;
};

// The lines message boxes append to $HALVERN_MESSAGE_LOG: caption, a tab, the text.
class MessageLog {
public:
    explicit MessageLog(const QString &path) : m_path(path)
    {
        qputenv("HALVERN_MESSAGE_LOG", QFile::encodeName(path));
    }
    QStringList texts() const
    {
        QFile file(m_path);
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QString::fromUtf8(line).section(QLatin1Char('\t'), 1);
        }
        return out;
    }
    void clear() { QFile::remove(m_path); }

private:
    QString m_path;
};

} // namespace dstest
