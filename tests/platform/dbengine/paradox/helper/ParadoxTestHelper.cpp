// A second process for the Paradox multi-user tests, working through the STANDARD driver.
//   hold TABLE POS          lock record POS, print "LOCKED", then on a line from standard
//                           input: "post" adds 1 to field 1 and posts, "cancel" unlocks;
//                           prints "DONE". Killing it instead must free the lock.
//   increment TABLE COUNT   COUNT times: lock record 0 (retrying while it is locked), add 1
//                           to field 1, post, unlock
//   append TABLE            insert records 1, 2, 3 ... until killed; prints each number
//                           after its post returned
//   dump TABLE PASSWORD     print every record, one value a line: type name and value
//                           (bytes in hex, nulls as "null"), records separated by "--"
//   delete TABLE ID         delete the record whose field 1 is ID; prints OK or the
//                           engine's error code
//   edit TABLE ID VALUE     lock the record whose field 1 is ID, set its field 2 to
//                           VALUE, post, unlock; prints OK or the engine's error code
//   add TABLE FROM COUNT    insert records FROM .. FROM+COUNT-1 (field 2 0, field 3 a
//                           name), each post on its own; prints OK or the error code
//   killat TABLE STEP OP    end the process (SIGKILL) at write or sync STEP of the commit
//                           of OP: "insert" adds records 1001..1003, "update" adds 1000
//                           to field 2 of the first record, "delete" deletes the first
//                           record; prints DONE when the commit ended before STEP
//   killatbulk TABLE STEP   the same for inserting 1001..1003 as a bulk job does: the
//                           table opened exclusively, one commit without a sync, then
//                           the deferred sync

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/system/CodePage.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <functional>
#include <cstdio>
#include <iostream>
#include <string>

using namespace hv::db;

static std::unique_ptr<Connection> connectTo(const QString &table)
{
    ConnectParams params;
    params.driverName = QStringLiteral("STANDARD");
    params.params.set(QStringLiteral("PATH"), QFileInfo(table).absolutePath());
    params.session.passwords = [] { return qEnvironmentVariable("PARADOX_HELPER_PASSWORD").split(u',', Qt::SkipEmptyParts); };
    return hv::paradox::StandardDriver().connect(params);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1];
    const QString table = args[2];
    if (command == QLatin1String("killatbulk")) {
        const int step = args.value(3).toInt();
        hv::paradox::Journal::setStepHook([step](int s) {
            if (s == step)
                ::raise(SIGKILL);
        });
        try {
            hv::paradox::TableFile t;
            t.open(table, hv::paradox::TableFile::OpenMode::Exclusive);
            for (int n = 1001; n <= 1003; ++n) {
                QByteArray r = t.blankRecord();
                t.setValue(r, 0, n);
                t.setValue(r, 1, n);
                t.setBlob(r, 2, hv::cp950::encode(QStringLiteral("新%1").arg(n).repeated(n == 1002 ? 200 : 1)));
                t.insert(r);
            }
            t.commit(false);
            t.syncDeferred();
        } catch (const hv::paradox::ParadoxError &e) {
            std::printf("%d\n", e.code());
            return 1;
        }
        std::printf("DONE\n");
        return 0;
    }
    try {
        auto connection = connectTo(table);
        TableOpenRequest request;
        request.tableName = QFileInfo(table).fileName();
        auto cursor = connection->openTable(request);
        Record record;
        if (command == QLatin1String("hold")) {
            const int pos = args.value(3).toInt();
            cursor->lockRecord(pos);
            std::printf("LOCKED\n");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            if (line == "post") {
                cursor->refresh();
                cursor->readRecord(pos, record);
                record[1] = record[1].toInt() + 1;
                cursor->updateRecord(pos, record);
            }
            cursor->unlockRecord(pos);
            std::printf("DONE\n");
            std::fflush(stdout);
            return 0;
        }
        if (command == QLatin1String("increment")) {
            const int count = args.value(3).toInt();
            for (int i = 0; i < count; ++i) {
                for (;;) {
                    try {
                        cursor->lockRecord(0);
                        break;
                    } catch (const EDBEngineError &e) {
                        if (e.ErrorCode() != errRecordLocked)
                            throw;
                        QThread::usleep(200);
                    }
                }
                cursor->refresh();
                cursor->readRecord(0, record);
                record[1] = record[1].toInt() + 1;
                cursor->updateRecord(0, record);
                cursor->unlockRecord(0);
            }
            return 0;
        }
        if (command == QLatin1String("dump")) {
            QByteArray out;
            for (int i = 0; i < cursor->recordCount(); ++i) {
                cursor->readRecord(i, record);
                for (const QVariant &v : record) {
                    QString text;
                    if (!v.isValid() || v.isNull())
                        text = QStringLiteral("null");
                    else if (v.typeId() == QMetaType::QByteArray)
                        text = QString::fromLatin1(v.toByteArray().toHex());
                    else if (v.typeId() == QMetaType::QDateTime)
                        text = v.toDateTime().toString(Qt::ISODateWithMs);
                    else if (v.typeId() == QMetaType::QTime)
                        text = v.toTime().toString(Qt::ISODateWithMs);
                    else if (v.typeId() == QMetaType::Double)
                        text = QString::number(v.toDouble(), 'g', 17);
                    else
                        text = v.toString();
                    out += QByteArray(v.typeName() ? v.typeName() : "invalid") + ' ' + text.toUtf8().toPercentEncoding(" ") + '\n';
                }
                out += "--\n";
            }
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            return 0;
        }
        // The position of the record whose first field is `id`, -1 when none.
        auto find = [&](int id) {
            for (int i = 0; i < cursor->recordCount(); ++i) {
                cursor->readRecord(i, record);
                if (record[0].toInt() == id)
                    return i;
            }
            return -1;
        };
        auto report = [](const std::function<void()> &f) {
            try {
                f();
                std::printf("OK\n");
            } catch (const EDBEngineError &e) {
                std::printf("%d\n", e.ErrorCode());
            }
            std::fflush(stdout);
            return 0;
        };
        if (command == QLatin1String("delete"))
            return report([&] { cursor->deleteRecord(find(args.value(3).toInt())); });
        if (command == QLatin1String("deleterange")) {
            // Records FROM..TO (by their first field) in one commit.
            return report([&] {
                connection->startTransaction(tiReadCommitted);
                for (int id = args.value(3).toInt(); id <= args.value(4).toInt(); ++id)
                    if (const int pos = find(id); pos >= 0)
                        cursor->deleteRecord(pos);
                connection->commit();
            });
        }
        if (command == QLatin1String("edit")) {
            return report([&] {
                const int pos = find(args.value(3).toInt());
                cursor->lockRecord(pos);
                cursor->readRecord(pos, record);
                record[1] = args.value(4).toInt();
                cursor->unlockRecord(cursor->updateRecord(pos, record));
            });
        }
        if (command == QLatin1String("add")) {
            return report([&] {
                const int from = args.value(3).toInt();
                for (int n = from; n < from + args.value(4).toInt(); ++n)
                    cursor->insertRecord(Record{n, 0, QStringLiteral("名%1").arg(n)}, -1);
            });
        }
        if (command == QLatin1String("killat")) {
            const int step = args.value(3).toInt();
            hv::paradox::Journal::setStepHook([step](int s) {
                if (s == step)
                    ::raise(SIGKILL);
            });
            const QString op = args.value(4);
            // One commit: a transaction around the whole operation.
            connection->startTransaction(tiReadCommitted);
            if (op == QLatin1String("insert")) {
                for (int n = 1001; n <= 1003; ++n) {
                    Record r(cursor->fieldDefs().Count());
                    r[0] = n;
                    r[1] = n;
                    r[2] = QStringLiteral("新%1").arg(n).repeated(n == 1002 ? 200 : 1);
                    cursor->insertRecord(r, -1);
                }
            } else if (op == QLatin1String("update")) {
                cursor->readRecord(0, record);
                record[1] = record[1].toInt() + 1000;
                cursor->updateRecord(0, record);
            } else if (op == QLatin1String("delete")) {
                cursor->deleteRecord(0);
            }
            connection->commit();
            std::printf("DONE\n");
            std::fflush(stdout);
            return 0;
        }
        if (command == QLatin1String("append")) {
            for (int n = 1;; ++n) {
                record = Record{n, QStringLiteral("記錄 %1").arg(n)};
                cursor->insertRecord(record, -1);
                std::printf("%d\n", n);
                std::fflush(stdout);
            }
        }
    } catch (const EDBEngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.ErrorCode(), qPrintable(e.Message()));
        return 3;
    }
    return 2;
}
