#pragma once
// The table utility over our own Paradox format code: what administrators and the table
// rescue use to check a damaged table and to get its readable records back.
//
// verifyTable reads every file of a table without changing any and lists what it finds
// as rows of the error table VERIFY.DB in the session's private folder (fields Drive,
// Directory, Table name, Extension, Date, Time, Error code, Error message; the codes are
// those of VerifyCodes.h). rebuildTable writes the readable records into a new table in
// a work folder of the private folder, lists what it could not carry over in the error
// table REBUILD.DB (the fields of VERIFY.DB), keeps the original family as BACKUP.DB and
// then puts the rebuilt family in the original's place, under the original's exclusive
// lock. The work tables of the private folder (REBUILD, BACKUP, KEYVIOL, PROBLEM, the
// work folder) go when the utility is destroyed; VERIFY.DB stays for whoever reads it.
// KEYVIOL.DB and PROBLEM.DB are never written: the records a rebuild cannot carry over
// are named with their block and slot in REBUILD.DB instead.
//
// Both run while other programs have the table open for reading and writing; a rebuild
// gives up (errTableLocked) when it cannot have the table to itself for the exchange, or
// when the table changed while it was read.

#include "platform/dbengine/Driver.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace hv::db {

// One row of VERIFY.DB.
struct VerifyRow {
    QString drive;      // empty on Linux
    QString directory;
    QString tableName;  // without extension
    QString extension;  // of the file the problem is in: .DB, .PX ...
    QDate date;
    QTime time;
    int code = 0;
    QString message;    // where (block, offset) and what
};

// The header fields the rescue reads (first 120 bytes of the .DB file).
struct TableHeaderFields {
    quint8 changeCounter = 0;      // 0x2D
    quint8 structureCounter = 0;   // 0x2E: .VAL byte 0 repeats it
    quint8 version = 0;            // 0x39: table level
    quint32 autoIncrement = 0;     // 0x49
    quint32 passwordCheck = 0;     // 0x5C (levels 4 on): 0 when not protected
};

class TableUtility {
public:
    struct Verification {
        bool verified = false;   // false: the table could not be read at all (failure says why)
        int failureCode = 0;
        QString failure;
        QList<VerifyRow> rows;
        TableCheck check;
        bool isSound() const { return verified && rows.isEmpty(); }
    };

    struct Rebuild {
        bool rebuilt = false;
        int failureCode = 0;
        QString failure;
        TableCheck check;        // what could not be carried over is in check.problems
        QString backupPath;      // BACKUP.DB: the original family as it was
    };

    // The session gives the private folder and the passwords of protected tables.
    explicit TableUtility(const SessionContext &session);
    ~TableUtility();
    TableUtility(const TableUtility &) = delete;
    TableUtility &operator=(const TableUtility &) = delete;

    QString privateDir() const { return m_privateDir; }
    QString errorTablePath() const;

    Verification verifyTable(const QString &tablePath, const TableProgressCallback &progress = {});
    Rebuild rebuildTable(const QString &tablePath, const TableProgressCallback &progress = {});

    // Header fields as they are on disk; nullopt when the file has no 120 bytes to read.
    static std::optional<TableHeaderFields> readHeaderFields(const QString &tablePath);
    // The .VAL's first byte; -1 when there is no readable .VAL.
    static int validityCounter(const QString &tablePath);
    // Makes the .VAL's first byte the table's structure counter again. False when it
    // cannot be written.
    static bool fixValidityCounter(const QString &tablePath);
    // Raises the header's last autoincrement value; the table is opened exclusively.
    // Engine errors are raised.
    static void setAutoIncrement(const QString &tablePath, quint32 value, const QStringList &passwords);

private:
    Connection &connectionFor(const QString &folder);
    void writeErrorTable(const QString &tableName, const QList<VerifyRow> &rows);
    void removeWorkTables();

    SessionContext m_session;
    QString m_privateDir;
    QString m_connectedFolder;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Connection> m_privateConnection;
};

} // namespace hv::db
