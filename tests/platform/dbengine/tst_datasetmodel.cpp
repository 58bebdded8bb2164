// TDataSetModel over a Paradox table of 100,000 records in a QTableView: the first rows
// are shown without reading the table, changes by the dataset touch only their rows, and
// a filtered table scrolled to its end is read once. Record reads are counted by a
// driver that wraps the Paradox driver and counts its cursors' readRecord calls. Another
// program's changes (halvern-db, a real second process) reach the grid on a refresh and
// never turn an edit or a delete onto a neighbouring record.

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSetModel.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TTable.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace hv::db;

// Counts every record read made through the COUNTEDPARADOX driver and checks TDataSetModel against
// those counts, against signal spies and against what a moving dataset shows.
// CountingParadoxDriver hands out CountingConnection objects that wrap a STANDARD connection, and
// each table they open is wrapped in a CountingCursor that adds one to g_reads per readRecord and
// forwards everything else unchanged. The fixture builds the big EMP table once in initTestCase.
// init and cleanup then open and close it around a fresh model and view for each case. Tests reset
// g_reads just before the step they measure.
qint64 g_reads = 0;

// Forwards every cursor call to the wrapped cursor, so the dataset behaves exactly as on the inner
// driver; only readRecord has an extra effect.
class CountingCursor : public TableCursor {
public:
    explicit CountingCursor(std::unique_ptr<TableCursor> inner) : m(std::move(inner)) {}
    TFieldDefs fieldDefs() const override { return m->fieldDefs(); }
    TIndexDefs indexDefs() const override { return m->indexDefs(); }
    bool setOrder(const QString &i, const QString &f) override { return m->setOrder(i, f); }
    QList<int> orderFields() const override { return m->orderFields(); }
    int recordCount() override { return m->recordCount(); }
    // The single counting point: positioning, seeking, locating and bookmarks are not counted,
    // only whole-record reads.
    void readRecord(int pos, Record &out) override
    {
        ++g_reads;
        m->readRecord(pos, out);
    }
    int insertRecord(const Record &v, int before) override { return m->insertRecord(v, before); }
    int updateRecord(int pos, const Record &v) override { return m->updateRecord(pos, v); }
    void deleteRecord(int pos) override { m->deleteRecord(pos); }
    QByteArray bookmark(int pos) override { return m->bookmark(pos); }
    int positionOf(const QByteArray &b) override { return m->positionOf(b); }
    void lockRecord(int pos) override { m->lockRecord(pos); }
    void unlockRecord(int pos) override { m->unlockRecord(pos); }
    bool refresh() override { return m->refresh(); }
    void flush() override { m->flush(); }
    void beginWrite() override { m->beginWrite(); }
    int seek(const Record &key, int n, bool partial, bool nearest) override
    {
        return m->seek(key, n, partial, nearest);
    }
    std::pair<int, int> keyRange(const Record &low, const Record &high, int n) override
    {
        return m->keyRange(low, high, n);
    }
    int locate(const QList<int> &f, const Record &v, TLocateOptions o, int from, int to) override
    {
        return m->locate(f, v, o, from, to);
    }
    int compareKey(const Record &v, const Record &k, int n, bool partial) override
    {
        return m->compareKey(v, k, n, partial);
    }
    bool hasRecord(int pos) override { return m->hasRecord(pos); }
    bool countIsKnown() override { return m->countIsKnown(); }

private:
    std::unique_ptr<TableCursor> m;
};

// Exists only so that every cursor opened through openTable comes back wrapped; the other calls
// pass straight to the inner connection.
class CountingConnection : public Connection {
public:
    explicit CountingConnection(std::unique_ptr<Connection> inner) : m(std::move(inner)) {}
    bool isSqlBased() const override { return m->isSqlBased(); }
    QString directory() const override { return m->directory(); }
    void startTransaction(TTransIsolation i) override { m->startTransaction(i); }
    void commit() override { m->commit(); }
    void rollback() override { m->rollback(); }
    // The inner cursor's ownership moves into the CountingCursor, which frees it when the dataset
    // drops the wrapper.
    std::unique_ptr<TableCursor> openTable(const TableOpenRequest &r) override
    {
        return std::make_unique<CountingCursor>(m->openTable(r));
    }
    void createTable(const QString &n, const TFieldDefs &f, const TIndexDefs &i, TTableType t) override
    {
        m->createTable(n, f, i, t);
    }
    void emptyTable(const QString &n) override { m->emptyTable(n); }
    void deleteTable(const QString &n) override { m->deleteTable(n); }
    bool tableExists(const QString &n) override { return m->tableExists(n); }
    QStringList tableNames(const QString &p) override { return m->tableNames(p); }
    void addIndex(const QString &n, const TIndexDef &i) override { m->addIndex(n, i); }
    void deleteIndex(const QString &n, const QString &i) override { m->deleteIndex(n, i); }

private:
    std::unique_ptr<Connection> m;
};

// STANDARD with counted record reads.
class CountingParadoxDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("COUNTEDPARADOX"); }
    // Looks up the STANDARD driver at connect time, not at registration, so it must already be
    // registered in DriverRegistry when a database using this driver connects.
    std::unique_ptr<Connection> connect(const ConnectParams &params) override
    {
        return std::make_unique<CountingConnection>(
            DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(params));
    }
};

// One DEPT value per ID modulo 10 gives 10,000 records per department, which the filtered case
// relies on.
constexpr int kRecords = 100000;

// Pads the ID to six digits, e.g. 7 gives the prefix followed by 000007 and 100000 the prefix
// followed by 100000, so names are unique per ID.
QString nameOf(int id)
{
    return QStringLiteral("員工%1").arg(id, 6, 10, QLatin1Char('0'));
}

// A keyed table `name` of ten records (ID 1 to 10) in MODELDB, created and left open.
void openSmallTable(TTable &table, const QString &name)
{
    table.SetDatabaseName(QStringLiteral("MODELDB"));
    table.SetTableName(name);
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
    table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    table.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();
    // Appends through the open dataset, so a model attached later sees ten existing records.
    for (int id = 1; id <= 10; ++id)
        table.AppendRecord({id, nameOf(id)});
}

} // namespace

// Shares one EMP table of kRecords rows across all cases; each case gets a new model and view over
// it, and cases that change EMP restore it before returning.
class TestDataSetModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the MODELDB connection alive for the whole run; tables refer to it only by the name
    // MODELDB.
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_table;
    std::unique_ptr<TDataSetModel> m_model;
    std::unique_ptr<QTableView> m_view;

    // Runs a statement in another program on the test's folder; empty when it went well,
    // else what went wrong.
    QString otherProgram(const QString &sql)
    {
        QProcess tool;
        // The tool path comes from the HALVERN_DB_TOOL environment variable; if it is unset, start
        // fails and waitForFinished returns false, so the error text is returned.
        tool.start(qEnvironmentVariable("HALVERN_DB_TOOL"), {QStringLiteral("sql"), m_dir.path(), sql});
        // Thirty seconds; a hang yields a message rather than blocking the test run.
        if (!tool.waitForFinished(30000))
            return QStringLiteral("halvern-db did not finish: %1").arg(tool.errorString());
        // A crash or a non-zero exit returns the tool's stderr, so QCOMPARE against an empty
        // QString prints the reason.
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return QString::fromUtf8(tool.readAllStandardError());
        return {};
    }

    // repaint is synchronous, so the view asks the model for the data of every visible row before
    // returning; processEvents then runs posted work such as layout or fetches triggered by
    // scrolling.
    void paint()
    {
        m_view->viewport()->repaint();
        QCoreApplication::processEvents();
    }

private slots:
    // Registers the counting driver before any TDatabase names COUNTEDPARADOX, then fills EMP once
    // for all cases.
    void initTestCase()
    {
        DriverRegistry::instance().registerDriver(std::make_shared<CountingParadoxDriver>());
        m_db = std::make_unique<TDatabase>();
        m_db->SetDatabaseName(QStringLiteral("MODELDB"));
        m_db->SetDriverName(QStringLiteral("COUNTEDPARADOX"));
        m_db->SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
        m_db->SetLoginPrompt(false);

        m_table = std::make_unique<TTable>();
        m_table->SetDatabaseName(QStringLiteral("MODELDB"));
        m_table->SetTableName(QStringLiteral("EMP"));
        m_table->FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
        m_table->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        m_table->FieldDefs().Add(QStringLiteral("DEPT"), ftSmallint);
        m_table->IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        m_table->CreateTable();
        m_table->Open();
        // Controls are off and one transaction wraps the 100,000 appends so nothing listening to
        // the dataset reacts per record; EnableControls must pair with this call.
        m_table->DisableControls();
        m_db->StartTransaction();
        for (int id = 1; id <= kRecords; ++id)
            m_table->AppendRecord({id, nameOf(id), id % 10});
        m_db->Commit();
        m_table->EnableControls();
        // Left closed so that each case's init opens it fresh and the model starts from a
        // just-opened dataset.
        m_table->Close();
    }

    // Opens before SetDataSet, so the model attaches to an active dataset; the view gets the model
    // last.
    void init()
    {
        m_table->Open();
        m_model = std::make_unique<TDataSetModel>();
        m_model->SetDataSet(m_table.get());
        m_view = std::make_unique<QTableView>();
        m_view->resize(500, 400);
        m_view->setModel(m_model.get());
    }

    // The view goes first since it points at the model, and the model before the table closes
    // under it.
    void cleanup()
    {
        m_view.reset();
        m_model.reset();
        // Turns filtering off and drops the handler, so the filter from the filtered case does not
        // leak into the next case.
        m_table->SetFiltered(false);
        m_table->SetOnFilterRecord(nullptr);
        m_table->Close();
    }

    void firstRowsWithoutReadingTheTable()
    {
        g_reads = 0;
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Counting starts before show, so the reads of the first paint are included in the bound.
        paint();
        // Every row is offered (the count is known), but only the shown ones are read.
        QCOMPARE(m_model->rowCount(), kRecords);
        QCOMPARE(m_model->columnCount(), 3);
        QCOMPARE(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
        QCOMPARE(m_model->index(0, 1).data().toString(), nameOf(1));
        QCOMPARE(m_model->index(0, 0).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // At most two blocks of reads for a visible page, far below the 100,000 records that
        // rowCount offers.
        QVERIFY2(g_reads <= 2 * TDataSetModel::BlockSize, qPrintable(QString::number(g_reads)));

        // A jump to the end reads only the rows shown there.
        g_reads = 0;
        m_view->scrollToBottom();
        paint();
        QCOMPARE(m_model->index(kRecords - 1, 1).data().toString(), nameOf(kRecords));
        QVERIFY2(g_reads <= 2 * TDataSetModel::BlockSize, qPrintable(QString::number(g_reads)));
        // The model's reads must not move the dataset's current record, which stays on the first.
        QCOMPARE(m_table->RecNo(), 1); // the dataset never moved
    }

    void changesTouchOnlyTheirRows()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        paint();
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

        // An insert: the record being inserted shows at the end; posted, it stands at
        // its key's place, the first.
        m_table->Append();
        // Signal argument 1 of rowsInserted is the first inserted row; kRecords is one past the
        // last existing row.
        QCOMPARE(inserted.size(), 1); // the record being inserted, at the end
        QCOMPARE(inserted.at(0).at(1).toInt(), kRecords);
        m_table->FieldByName(QStringLiteral("ID"))->SetAsInteger(-5);
        m_table->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("新進"));
        QCOMPARE(m_model->index(kRecords, 1).data().toString(), QStringLiteral("新進"));
        g_reads = 0;
        // Counting starts here, so the Post, edit, delete and final paint below are all measured
        // against six blocks.
        m_table->Post();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), kRecords);
        QCOMPARE(inserted.size(), 2);
        // ID -5 sorts before ID 1 under the primary index, so posting moves the row from the end
        // (kRecords) to row 0 as a remove plus an insert, not a reset.
        QCOMPARE(inserted.at(1).at(1).toInt(), 0);
        QCOMPARE(m_model->rowCount(), kRecords + 1);
        QCOMPARE(m_model->index(0, 1).data().toString(), QStringLiteral("新進"));
        QCOMPARE(m_model->index(1, 1).data().toString(), nameOf(1));

        // A change in place: one row changed.
        m_table->SetRecNo(501);
        changed.clear();
        m_table->Edit();
        m_table->FieldByName(QStringLiteral("DEPT"))->SetAsInteger(42);
        m_table->Post();
        QVERIFY(!changed.isEmpty());
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            QCOMPARE(signal.at(0).toModelIndex().row(), 500);
            QCOMPARE(signal.at(1).toModelIndex().row(), 500);
        }
        QCOMPARE(m_model->index(500, 2).data().toString(), QStringLiteral("42"));

        // A delete: one row removed.
        m_table->SetRecNo(1);
        m_table->Delete();
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.at(1).at(1).toInt(), 0);
        QCOMPARE(m_model->rowCount(), kRecords);
        QCOMPARE(m_model->index(0, 1).data().toString(), nameOf(1));
        paint();

        QCOMPARE(resets.size(), 0);
        // Nothing was read again but the rows shown and the ones changed.
        QVERIFY2(g_reads <= 6 * TDataSetModel::BlockSize, qPrintable(QString::number(g_reads)));

        // Put the table back as it was for the other cases.
        m_table->SetRecNo(500);
        // After the delete, RecNo 500 is ID 500 again; its DEPT goes back to 500 % 10 = 0, as
        // initTestCase wrote it.
        m_table->Edit();
        m_table->FieldByName(QStringLiteral("DEPT"))->SetAsInteger(500 % 10);
        m_table->Post();
    }

    // Checks that filtering 100,000 records and scrolling to the end costs roughly one read per
    // record, not one full pass per page.
    void filteredScrollToTheEndIsLinear()
    {
        int asked = 0;
        // Keeps DEPT == 3, i.e. IDs 3, 13, ..., 99993: 10,000 records; asked counts the handler's
        // calls.
        m_table->SetOnFilterRecord([&asked](TDataSet *ds, bool &accept) {
            ++asked;
            accept = ds->FieldByName(QStringLiteral("DEPT"))->AsInteger() == 3;
        });
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        g_reads = 0;
        // Turning the filter on after show makes the model change from the unfiltered count to
        // paged fetching.
        m_table->SetFiltered(true);
        paint();
        // The first page of a filtered table comes before the filter has seen it all.
        QVERIFY(m_model->rowCount() <= TDataSetModel::FetchSize);
        QVERIFY(m_model->canFetchMore());
        // Fewer than 10,000 reads for the first page shows the filter stopped early instead of
        // scanning the whole table.
        QVERIFY2(g_reads < kRecords / 10, qPrintable(QString::number(g_reads)));

        // Scrolled down page after page until the view has fetched every row.
        for (int guard = 0; m_model->canFetchMore() && guard < kRecords; ++guard) {
            m_view->scrollToBottom();
            paint();
        }
        // The guard bounds the loop at kRecords passes; reaching here with 10,000 rows means
        // fetching finished.
        QCOMPARE(m_model->rowCount(), kRecords / 10);
        // The last accepted ID is 99993, i.e. kRecords - 7, and the first is 3.
        QCOMPARE(m_model->index(kRecords / 10 - 1, 0).data().toInt(), kRecords - 7);
        QCOMPARE(m_model->index(0, 0).data().toInt(), 3);
        // Each record read once by the filter, plus the pages shown on the way.
        QCOMPARE(asked, kRecords);
        // Up to 120,000 reads: the 100,000 filter reads plus up to 20,000 for pages painted while
        // scrolling.
        QVERIFY2(g_reads <= kRecords + kRecords / 5, qPrintable(QString::number(g_reads)));
    }

    // Uses a separate ten-record table, so changes made by the other process never touch EMP.
    void anotherProgramsChanges()
    {
        TTable small;
        openSmallTable(small, QStringLiteral("SMALL"));
        TDataSetModel model;
        model.SetDataSet(&small);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // The change happens outside this process, so the dataset sees it only after Refresh,
        // which resets the model once.
        QCOMPARE(otherProgram(QStringLiteral("INSERT INTO SMALL (ID, NAME) VALUES (11, 'eleven')")), QString());
        small.Refresh();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.index(10, 1).data().toString(), QStringLiteral("eleven"));

        // The record the user is on goes in another program: an edit and a delete are
        // refused, and record 6 is left alone.
        for (const char *change : {"edit", "delete"}) {
            QVERIFY(small.Locate(QStringLiteral("ID"), 5));
            QCOMPARE(otherProgram(QStringLiteral("DELETE FROM SMALL WHERE ID = 5")), QString());
            // Edit or Delete must throw; if either returns, QFAIL names which one went through.
            try {
                if (qstrcmp(change, "edit") == 0)
                    small.Edit();
                else
                    small.Delete();
                QFAIL(change);
            } catch (const EDBEngineError &e) {
                QCOMPARE(e.ErrorCode(), int(hv::db::errRecordDeletedByOther));
            }
            QCOMPARE(small.State(), dsBrowse);
            QVERIFY(small.Locate(QStringLiteral("ID"), 6));
            QCOMPARE(small.FieldByName(QStringLiteral("NAME"))->AsString(), nameOf(6));
            // Putting ID 5 back and refreshing leaves the table as it was, so the next loop pass
            // starts from the same ten-plus-one records.
            QCOMPARE(otherProgram(QStringLiteral("INSERT INTO SMALL (ID, NAME) VALUES (5, 'five')")), QString());
            small.Refresh();
        }
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.index(4, 1).data().toString(), QStringLiteral("five"));
    }

    // A filter handler reads the fields it asks for, each as the dataset shows it, on
    // the plain Paradox driver (which reads them one by one): text, memo, a null number,
    // a field read twice, fields read for some records and not others, and no field.
    void filterSeesFieldsAsTheDatasetShowsThem_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QList<int>>("expected");
        // Expected IDs follow from the data below: NAME differs when id % 10 == 2 (2, 12), NOTE is
        // set when id % 3 == 0, GRADE is null when id % 5 == 0, and is otherwise id % 4, so 0 only
        // for 4, 8 and 12.
        QTest::newRow("text") << QStringLiteral("text") << QList<int>{2, 12};
        QTest::newRow("memo") << QStringLiteral("memo") << QList<int>{3, 6, 9, 12};
        QTest::newRow("null number") << QStringLiteral("null") << QList<int>{5, 10};
        QTest::newRow("read twice") << QStringLiteral("twice") << QList<int>{4, 8, 12};
        QTest::newRow("other fields by record") << QStringLiteral("alternate") << QList<int>{1, 3, 5, 6, 7, 9, 10, 11, 12};
        QTest::newRow("no field") << QStringLiteral("none") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }
    // Uses the STANDARD driver directly under its own database name PLAINDB, on the same folder as
    // MODELDB.
    void filterSeesFieldsAsTheDatasetShowsThem()
    {
        QFETCH(QString, handler);
        QFETCH(QList<int>, expected);
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("PLAINDB"));
        db.SetDriverName(QStringLiteral("STANDARD"));
        db.SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
        db.SetLoginPrompt(false);
        TTable t;
        t.SetDatabaseName(QStringLiteral("PLAINDB"));
        t.SetTableName(QStringLiteral("NOTES"));
        // Data rows run in turn on the same folder, so only the first creates and fills NOTES and
        // later ones reuse it.
        if (!QFile::exists(m_dir.filePath(QStringLiteral("NOTES.DB")))) {
            t.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
            t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
            t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo, 10);
            t.FieldDefs().Add(QStringLiteral("GRADE"), ftSmallint);
            t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
            t.CreateTable();
            t.Open();
            for (int id = 1; id <= 12; ++id) {
                // Memos past the record's own bytes live in the BLOb file.
                const QString note = id % 3 == 0 ? QStringLiteral("備註 %1 ").arg(id).repeated(20) : QString();
                t.AppendRecord({id, id % 10 == 2 ? QStringLiteral("王小明") : nameOf(id),
                                note.isEmpty() ? QVariant() : QVariant(note),
                                id % 5 == 0 ? QVariant() : QVariant(id % 4)});
            }
            t.Close();
        }
        // What the dataset shows of each record, read by moving it.
        t.Open();
        // Reference values taken by moving the unfiltered dataset record by record; a null GRADE
        // is recorded as the text null.
        QMap<int, QStringList> shown;
        for (t.First(); !t.Eof(); t.Next())
            shown[t.FieldByName(QStringLiteral("ID"))->AsInteger()] = {
                t.FieldByName(QStringLiteral("NAME"))->AsString(), t.FieldByName(QStringLiteral("NOTE"))->AsString(),
                t.FieldByName(QStringLiteral("GRADE"))->IsNull() ? QStringLiteral("null")
                                                                 : t.FieldByName(QStringLiteral("GRADE"))->AsString()};
        QCOMPARE(shown.size(), 12);

        QStringList mismatches;
        // Collects each differing value instead of failing inside the handler, so the filter pass
        // completes and all mismatches are reported at once.
        auto check = [&](int id, int column, const QString &value) {
            if (shown.value(id).value(column) != value)
                mismatches << QStringLiteral("%1/%2: %3").arg(id).arg(column).arg(value);
        };
        // The handler captures handler by reference and runs for each record the filtered dataset
        // visits, comparing each field it reads with the shown map.
        t.SetOnFilterRecord([&](TDataSet *ds, bool &accept) {
            TField *idField = ds->FieldByName(QStringLiteral("ID"));
            TField *name = ds->FieldByName(QStringLiteral("NAME"));
            TField *note = ds->FieldByName(QStringLiteral("NOTE"));
            TField *grade = ds->FieldByName(QStringLiteral("GRADE"));
            const auto gradeText = [&] { return grade->IsNull() ? QStringLiteral("null") : grade->AsString(); };
            if (handler == QLatin1String("none")) {
                accept = true;
                return;
            }
            const int id = idField->AsInteger();
            if (handler == QLatin1String("text")) {
                check(id, 0, name->AsString());
                accept = name->AsString() == QStringLiteral("王小明");
            } else if (handler == QLatin1String("memo")) {
                check(id, 1, note->AsString());
                accept = !note->IsNull();
            } else if (handler == QLatin1String("null")) {
                check(id, 2, gradeText());
                accept = grade->IsNull();
            } else if (handler == QLatin1String("twice")) {
                check(id, 2, gradeText());
                // Reads GRADE three times in one call; accepted IDs 4, 8 and 12 have a grade of 0,
                // and 5 and 10 are null.
                accept = !grade->IsNull() && grade->AsInteger() == 0 && gradeText() == QStringLiteral("0");
            } else if (handler == QLatin1String("alternate")) {
                // Odd records: the name only; even ones: the memo and the grade. A value
                // of one record never shows in the next.
                if (id % 2) {
                    check(id, 0, name->AsString());
                    accept = true;
                } else {
                    check(id, 1, note->AsString());
                    check(id, 2, gradeText());
                    // Even IDs pass when NOTE is set (6, 12) or GRADE is null (10); all odd IDs
                    // pass, giving 1, 3, 5, 6, 7, 9, 10, 11, 12.
                    accept = !note->IsNull() || grade->IsNull();
                }
            }
        });
        // Turning the filter on here makes First and Next call the handler; it was set while the
        // dataset was unfiltered.
        t.SetFiltered(true);
        QList<int> ids;
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName(QStringLiteral("ID"))->AsInteger();
        QCOMPARE(ids, expected);
        QCOMPARE(mismatches, QStringList());
        // The grid shows the records the filter took, with all their fields.
        TDataSetModel model;
        model.SetDataSet(&t);
        // With no view, fetchMore is called directly until the model has paged through the whole
        // filtered dataset.
        while (model.canFetchMore())
            model.fetchMore();
        QCOMPARE(model.rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const int id = expected.at(row);
            // Column 0 under Qt::UserRole gives the record's ID as an integer.
            QCOMPARE(model.index(row, 0).data(Qt::UserRole).toInt(), id);
            QCOMPARE(model.index(row, 1).data().toString(), shown.value(id).at(0));
        }
    }

    void emptyTable_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("all records") << false;
        QTest::newRow("filtered") << true;
    }
    // Covers a table with no records, opened with and without a filter; the filter must not
    // prevent the first appended record from showing.
    void emptyTable()
    {
        QFETCH(bool, filtered);
        TTable empty;
        empty.SetDatabaseName(QStringLiteral("MODELDB"));
        empty.SetTableName(QStringLiteral("NOBODY"));
        empty.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
        empty.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        empty.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        empty.CreateTable();
        int asked = 0;
        if (filtered) {
            // Counts calls, so the test can show the handler is never called while the table is
            // empty.
            empty.SetOnFilterRecord([&](TDataSet *, bool &accept) {
                ++asked;
                accept = true;
            });
            empty.SetFiltered(true);
        }
        // Opening after SetFiltered means the filter is active from the first open.
        empty.Open();
        TDataSetModel model;
        model.SetDataSet(&empty);
        QTableView view;
        view.resize(300, 200);
        view.setModel(&model);
        view.show();
        view.viewport()->repaint();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 2);
        QVERIFY(!model.canFetchMore());
        QVERIFY(!model.index(0, 0).data().isValid());
        // Two columns come from the field definitions alone, and an empty table asks the filter
        // nothing.
        QCOMPARE(asked, 0);
        // The first record arrives as a row.
        empty.AppendRecord({1, QStringLiteral("first")});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("first"));
    }

    // Another program changes a record of the block the grid read last, in place (the
    // table keeps its count): a refresh shows the new value, and a filter asks about it.
    void anotherProgramsChangeInTheBlockReadLast()
    {
        TTable small;
        openSmallTable(small, QStringLiteral("INPLACE"));
        // Rejects names beginning with gone; after ID 3 is renamed gone it leaves the grid.
        small.SetOnFilterRecord([](TDataSet *ds, bool &accept) {
            accept = !ds->FieldByName(QStringLiteral("NAME"))->AsString().startsWith(QLatin1String("gone"));
        });
        small.SetFiltered(true);
        TDataSetModel model;
        model.SetDataSet(&small);
        while (model.canFetchMore())
            model.fetchMore();
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(model.index(6, 1).data().toString(), nameOf(7));

        QCOMPARE(otherProgram(QStringLiteral("UPDATE INPLACE SET NAME = 'seven' WHERE ID = 7")), QString());
        QCOMPARE(otherProgram(QStringLiteral("UPDATE INPLACE SET NAME = 'gone' WHERE ID = 3")), QString());
        small.Refresh();
        while (model.canFetchMore())
            model.fetchMore();
        // Rows are IDs 1, 2, 4, 5, 6, 7, 8, 9, 10: row 2 is ID 4 and row 5 is ID 7, now named
        // seven.
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(model.index(2, 0).data(Qt::UserRole).toInt(), 4);
        QCOMPARE(model.index(5, 1).data().toString(), QStringLiteral("seven"));
    }
};

QTEST_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
