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

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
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
