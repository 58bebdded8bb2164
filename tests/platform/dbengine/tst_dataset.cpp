// The dataset layer on memory tables: state machine, cursor moves, locate, master and
// detail, bookmarks, filters, locks and what data links are told.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TDataLink.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TMemoryTable.h"
#include "platform/dbengine/TSession.h"

#include <QTest>

#include <memory>

namespace {

// A table of ID, NAME, CITY in natural order, filled with `names` (IDs 1..n).
std::unique_ptr<TMemoryTable> makeTable(const QStringList &names, const QString &indexFields = {})
{
    auto t = std::make_unique<TMemoryTable>();
    // The fourth argument marks ID as required; stateErrors shows that Post refuses a null ID.
    t->FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
    t->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    t->FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    t->CreateTable();
    // Set after CreateTable and before Open; an empty list keeps insertion order, as
    // keyedOrderPlacesPostedRecords shows when it sets "" again.
    t->SetIndexFieldNames(indexFields);
    t->Open();
    int id = 1;
    for (const QString &name : names) {
        // Each entry is NAME or NAME/CITY. A missing city is stored as null, which the "null
        // matches null" locate row relies on.
        const QStringList parts = name.split(QLatin1Char('/'));
        t->AppendRecord({id++, parts.value(0), parts.size() > 1 ? QVariant(parts.at(1)) : QVariant()});
    }
    // Each test starts on the first record.
    t->First();
    return t;
}

QString ids(TDataSet &ds)
{
    // On an empty dataset the bookmark is empty and the position is not restored.
    const TBookmark here = ds.GetBookmark();
    QStringList out;
    // Disabling controls keeps the walk from notifying data links; editingCases checks that the
    // current record is back after the walk.
    ds.DisableControls();
    ds.First();
    while (!ds.Eof()) {
        out.append(ds.FieldByName(QStringLiteral("ID"))->AsString());
        ds.Next();
    }
    if (!here.isEmpty())
        ds.GotoBookmark(here);
    ds.EnableControls();
    return out.join(QLatin1Char(','));
}

int currentId(TDataSet &ds)
{
    return ds.FieldByName(QStringLiteral("ID"))->AsInteger();
}

// Writes down what a data source tells its link.
class RecordingLink : public TDataLink {
public:
    QStringList log;

protected:
    // Each notification is logged as one word, so tests can compare the whole sequence.
    void ActiveChanged() override { log << (Active() ? "active" : "inactive"); }
    void EditingChanged() override { log << (Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { log << "changed"; }
    // The distance is logged as given, so a single Next shows as "scrolled 1".
    void DataSetScrolled(int distance) override { log << QStringLiteral("scrolled %1").arg(distance); }
    void RecordChanged(TField *field) override
    {
        // A null field means the whole record changed.
        log << (field ? QStringLiteral("field ") + field->FieldName() : QStringLiteral("record"));
    }
    void UpdateData() override { log << "update"; }
};

// What a grid keeps of a dataset: its rows as "ID:NAME", kept up to date only by the row
// data events (and by field changes of the current record), as a grid model does.
class RowMirror : public TDataLink {
public:
    // Rows are 1-based in the dataset and 0-based here, hence the row - 1 in each handler.
    QStringList rows;
    QStringList events;

    static QString rowText(TDataSet &ds, int row)
    {
        hv::db::Record values;
        // Rows outside 1..RowCount read as "?", so a mismatch in the row count shows up in the
        // comparison.
        if (!ds.ReadRow(row, values))
            return QStringLiteral("?");
        return ds.FieldByName("ID")->ValueIn(values).toString() + QLatin1Char(':')
               + ds.FieldByName("NAME")->ValueIn(values).toString();
    }
    static QStringList allRows(TDataSet &ds)
    {
        QStringList out;
        for (int r = 1; r <= ds.RowCount(); ++r)
            out << rowText(ds, r);
        return out;
    }

protected:
    // On open the mirror loads every row; on close it is emptied.
    void ActiveChanged() override { rows = Active() ? allRows(*DataSet()) : QStringList(); }
    void RowsChanged(TDataEvent event, int row) override
    {
        TDataSet &ds = *DataSet();
        switch (event) {
        case deRecordInserted:
            events << QStringLiteral("+%1").arg(row);
            // The inserted row is read after the dataset has it, at its new number.
            rows.insert(row - 1, rowText(ds, row));
            break;
        case deRecordRemoved:
            events << QStringLiteral("-%1").arg(row);
            rows.removeAt(row - 1);
            break;
        case deRecordUpdated:
            events << QStringLiteral("~%1").arg(row);
            rows[row - 1] = rowText(ds, row);
            break;
        // Any other event reloads all rows and is logged as "*"; rowEvents expects this for
        // refresh and for re-enabled controls.
        default:
            events << QStringLiteral("*");
            rows = allRows(ds);
            break;
        }
    }
    // Field changes of the current record are copied at once, since no row event comes until post
    // or cancel.
    void RecordChanged(TField *) override
    {
        const int row = DataSet()->CurrentRow();
        if (row >= 1 && row <= rows.size())
            rows[row - 1] = rowText(*DataSet(), row);
    }
};

// Accepts the records whose CITY is "T" and counts the questions.
struct CityFilter {
    // Counts every call of the filter, so a test can compare how often records are tested.
    int asked = 0;
    void install(TDataSet &ds)
    {
        // The handler captures this, so the filter object must outlive the dataset's filtering.
        ds.SetOnFilterRecord([this](TDataSet *d, bool &accept) {
            ++asked;
            accept = d->FieldByName("CITY")->AsString() == QLatin1String("T");
        });
        ds.SetFiltered(true);
    }
};

} // namespace

class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void editingCases_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("current");

        // Positions in the five-record table A..E with IDs 1..5. order is the IDs after the
        // operation, and current is the expected current ID.
        const int first = 1, middle = 3, last = 5;
        // Append always adds at the end, wherever the cursor stands.
        QTest::newRow("append at first") << "append" << first << "1,2,3,4,5,9" << 9;
        QTest::newRow("append at middle") << "append" << middle << "1,2,3,4,5,9" << 9;
        QTest::newRow("append at last") << "append" << last << "1,2,3,4,5,9" << 9;
        // Insert places the new record before the current one; at the last record this gives
        // 1,2,3,4,9,5.
        QTest::newRow("insert at first") << "insert" << first << "9,1,2,3,4,5" << 9;
        QTest::newRow("insert at middle") << "insert" << middle << "1,2,9,3,4,5" << 9;
        QTest::newRow("insert at last") << "insert" << last << "1,2,3,4,9,5" << 9;
        QTest::newRow("edit at first") << "edit" << first << "1,2,3,4,5" << 1;
        QTest::newRow("edit at middle") << "edit" << middle << "1,2,3,4,5" << 3;
        QTest::newRow("edit at last") << "edit" << last << "1,2,3,4,5" << 5;
        // Cancel returns to the record that was current before the insert, append or edit.
        QTest::newRow("cancel insert at first") << "cancel insert" << first << "1,2,3,4,5" << 1;
        QTest::newRow("cancel insert at middle") << "cancel insert" << middle << "1,2,3,4,5" << 3;
        QTest::newRow("cancel append at last") << "cancel append" << last << "1,2,3,4,5" << 5;
        QTest::newRow("cancel edit at middle") << "cancel edit" << middle << "1,2,3,4,5" << 3;
        // Delete moves to the next record, or to the previous one when the last record is removed.
        QTest::newRow("delete at first") << "delete" << first << "2,3,4,5" << 2;
        QTest::newRow("delete at middle") << "delete" << middle << "1,2,4,5" << 4;
        QTest::newRow("delete at last") << "delete" << last << "1,2,3,4" << 4;
        // Deleting while inserting drops the new record and returns to record 3.
        QTest::newRow("delete while inserting") << "delete insert" << middle << "1,2,3,4,5" << 3;
    }
    void editingCases()
    {
        QFETCH(QString, op);
        QFETCH(int, at);
        QFETCH(QString, order);
        QFETCH(int, current);

        auto t = makeTable({"A", "B", "C", "D", "E"});
        t->SetRecNo(at);
        QCOMPARE(t->RecNo(), at);
        TField *id = t->FieldByName("ID");
        TField *name = t->FieldByName("NAME");

        if (op == "append" || op == "insert") {
            op == "append" ? t->Append() : t->Insert();
            QCOMPARE(t->State(), dsInsert);
            // Fields of a new record start null.
            QVERIFY(id->IsNull());
            id->SetAsInteger(9);
            name->SetAsString("new");
            QVERIFY(t->Modified());
            t->Post();
        } else if (op == "edit") {
            t->Edit();
            QCOMPARE(t->State(), dsEdit);
            name->SetAsString("changed");
            // OldValue is the pre-edit value; natural order makes position at hold name 'A' + at -
            // 1, for example 3 gives C.
            QCOMPARE(name->OldValue().toString(), QString(QChar('A' + at - 1)));
            t->Post();
            QCOMPARE(name->AsString(), QString("changed"));
        } else if (op.startsWith("cancel")) {
            if (op.endsWith("insert"))
                t->Insert();
            else if (op.endsWith("append"))
                t->Append();
            else
                t->Edit();
            name->SetAsString("dropped");
            t->Cancel();
            // The field shows the record's original value again; here current equals the position.
            QCOMPARE(name->AsString(), QString(QChar('A' + current - 1)));
        } else if (op == "delete") {
            t->Delete();
        } else if (op == "delete insert") {
            t->Insert();
            t->Delete();
        }
        QCOMPARE(t->State(), dsBrowse);
        QCOMPARE(currentId(*t), current);
        QCOMPARE(ids(*t), order);
        // The record count equals the number of commas plus one.
        QCOMPARE(t->RecordCount(), int(order.count(',') + 1));
        // Checked again after ids, which walks the dataset and must restore the position.
        QCOMPARE(currentId(*t), current); // listing the ids kept the place
    }

    void movesAndEnds()
    {
        auto t = makeTable({"A", "B", "C"});
        QVERIFY(t->Bof());
        QVERIFY(!t->Eof());
        // Prior at the first record keeps Bof set and stays on record 1.
        t->Prior();
        QVERIFY(t->Bof());
        QCOMPARE(currentId(*t), 1);
        // MoveBy returns the distance actually moved: from record 1 by 5 only 2 are possible,
        // ending on record 3 with Eof set.
        QCOMPARE(t->MoveBy(5), 2);
        QVERIFY(t->Eof());
        QCOMPARE(currentId(*t), 3);
        QCOMPARE(t->MoveBy(-1), -1);
        QVERIFY(!t->Eof() && !t->Bof());
        t->Last();
        // Last sets Eof by itself, as asserted here.
        QVERIFY(t->Eof());
        t->Next();
        QCOMPARE(currentId(*t), 3);

        auto empty = makeTable({});
        QVERIFY(empty->IsEmpty());
        QVERIFY(empty->Bof() && empty->Eof());
        QCOMPARE(empty->RecordCount(), 0);
        // An empty dataset reports RecNo -1, and its fields are null.
        QCOMPARE(empty->RecNo(), -1);
        QVERIFY(empty->FieldByName("NAME")->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, empty->Delete());
        // Editing an empty dataset appends.
        empty->Edit();
        QCOMPARE(empty->State(), dsInsert);
        empty->Cancel();
        QVERIFY(empty->IsEmpty());
    }

    void stateErrors()
    {
        auto t = makeTable({"A"});
        // In browse state a field cannot be set.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("NAME")->SetAsString("x"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("NOPE"));
        t->Edit();
        t->FieldByName("ID")->Clear();
        // The failed post keeps the dataset in edit so that the values can be corrected.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Post()); // ID is required
        QCOMPARE(t->State(), dsEdit);
        t->Cancel();
        QCOMPARE(currentId(*t), 1);
        t->Close();
        // A closed dataset refuses moves.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Next());
    }

    void movingPostsAModifiedRecord()
    {
        auto t = makeTable({"A", "B"});
        t->Edit();
        t->FieldByName("NAME")->SetAsString("A2");
        // Moving while editing a modified record posts it first.
        t->Next();
        QCOMPARE(t->State(), dsBrowse);
        t->First();
        QCOMPARE(t->FieldByName("NAME")->AsString(), QString("A2"));
    }

    void keyedOrderPlacesPostedRecords()
    {
        auto t = makeTable({"Dan", "Bob", "Eve"}, "NAME");
        // Order by NAME: Bob(2), Dan(1), Eve(3).
        QCOMPARE(ids(*t), QString("2,1,3"));
        t->Last();
        t->Insert();
        t->FieldByName("ID")->SetAsInteger(4);
        t->FieldByName("NAME")->SetAsString("Amy");
        t->Post();
        // Amy sorts first, and after the post the cursor follows the record to row 1.
        QCOMPARE(t->RecNo(), 1);
        QCOMPARE(ids(*t), QString("4,2,1,3"));
        t->Edit();
        t->FieldByName("NAME")->SetAsString("Zed");
        t->Post();
        // Renamed to Zed, the record moves to the end and the cursor follows it.
        QCOMPARE(t->RecNo(), 4);
        QCOMPARE(currentId(*t), 4);
        // Changing the order keeps the current record.
        t->SetIndexFieldNames("ID");
        // ID 4 is also fourth in ID order, so the row number is unchanged as well.
        QCOMPARE(currentId(*t), 4);
        QCOMPARE(t->RecNo(), 4);
        t->SetIndexFieldNames("");
        QCOMPARE(ids(*t), QString("1,2,3,4"));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("found"); // ID, 0 for none

        const int ci = loCaseInsensitive, partial = loPartialKey;
        // The table is Apple/Taipei(1), apricot/Taipei(2), Banana/Taichung(3), banana
        // split/Tainan(4) and Cherry with a null city(5); found is the expected ID.
        QTest::newRow("exact") << "NAME" << QVariant("Banana") << 0 << 3;
        QTest::newRow("exact misses other case") << "NAME" << QVariant("banana") << 0 << 0;
        QTest::newRow("case-insensitive") << "NAME" << QVariant("banana") << ci << 3;
        QTest::newRow("partial") << "NAME" << QVariant("Ban") << partial << 3;
        // Case-sensitive "ap" skips Apple and hits apricot; case-insensitive, Apple comes first.
        QTest::newRow("partial is case-sensitive") << "NAME" << QVariant("ap") << partial << 2;
        QTest::newRow("partial case-insensitive") << "NAME" << QVariant("ap") << (ci | partial) << 1;
        QTest::newRow("prefix without partial") << "NAME" << QVariant("Ban") << 0 << 0;
        // Several fields are separated by ";" and take a list of values, and every field must
        // match.
        QTest::newRow("two fields") << "NAME;CITY" << QVariant(QVariantList{"banana split", "Tainan"}) << 0 << 4;
        // Field names match regardless of case; BANANA/tai matches record 3 before record 4.
        QTest::newRow("two fields partial ci") << "name;city" << QVariant(QVariantList{"BANANA", "tai"}) << (ci | partial) << 3;
        QTest::newRow("two fields, second differs") << "NAME;CITY" << QVariant(QVariantList{"Cherry", "Tainan"}) << 0 << 0;
        // The text "5" is compared with the integer field's value.
        QTest::newRow("integer field, text value") << "ID" << QVariant("5") << 0 << 5;
        QTest::newRow("null matches null") << "CITY" << QVariant() << 0 << 5;
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, found);

        auto t = makeTable({"Apple/Taipei", "apricot/Taipei", "Banana/Taichung", "banana split/Tainan", "Cherry"});
        // The search starts from the last record, so a hit on record 1 shows that Locate searches
        // from the start, and a miss leaves the cursor on 5.
        t->Last();
        const bool ok = t->Locate(fields, values, TLocateOptions(options));
        QCOMPARE(ok, found != 0);
        QCOMPARE(currentId(*t), found ? found : 5); // a miss does not move
    }

    void locateRespectsFilterAndRange()
    {
        auto t = makeTable({"A", "B", "A", "B", "A"});
        t->SetOnFilterRecord([](TDataSet *ds, bool &accept) {
            accept = ds->FieldByName("ID")->AsInteger() != 1;
        });
        t->SetFiltered(true);
        // The filter hides ID 1, leaving four records, and the cursor moves to the first visible
        // one.
        QCOMPARE(t->RecordCount(), 4);
        QCOMPARE(currentId(*t), 2);
        QVERIFY(t->Locate("NAME", "A"));
        // The hidden ID 1 is skipped; ID 3 is the second visible record, hence RecNo 2.
        QCOMPARE(currentId(*t), 3);
        QCOMPARE(t->RecNo(), 2);
        QCOMPARE(t->Lookup("NAME", "B", "ID").toInt(), 2);
        t->SetFiltered(false);
        QCOMPARE(t->RecordCount(), 5);

        auto k = makeTable({"A", "B", "C", "D"}, "ID");
        // The range on the ID index limits records to IDs 2 through 3.
        k->SetRange({2}, {3});
        QCOMPARE(ids(*k), QString("2,3"));
        // Both Locate and FindKey see only records in the range; CancelRange makes ID 4 findable
        // again.
        QVERIFY(!k->Locate("NAME", "D"));
        QVERIFY(k->FindKey({3}));
        QVERIFY(!k->FindKey({4}));
        k->CancelRange();
        QVERIFY(k->FindKey({4}));
        QCOMPARE(k->FieldByName("NAME")->AsString(), QString("D"));
    }

    void masterDetailFollowsTheMaster()
    {
        auto master = makeTable({"Acme", "Bolt", "Crane"});
        auto detail = std::make_unique<TMemoryTable>();
        detail->FieldDefs().Add("MASTER_ID", ftInteger);
        detail->FieldDefs().Add("LINE", ftInteger);
        detail->FieldDefs().Add("ID", ftAutoInc);
        detail->CreateTable();
        // Detail rows are kept in MASTER_ID then LINE order; ID is an auto-increment field and is
        // left out of AppendRecord.
        detail->SetIndexFieldNames("MASTER_ID;LINE");
        detail->Open();
        for (const auto &[m, l] : {std::pair{1, 2}, {3, 1}, {1, 1}, {3, 2}, {3, 3}})
            detail->AppendRecord({m, l});

        TDataSource source;
        source.SetDataSet(master.get());
        detail->SetMasterFields("ID");
        detail->SetMasterSource(&source);
        int scrolls = 0;
        detail->AfterScroll = [&](TDataSet *) { ++scrolls; };

        QCOMPARE(detail->RecordCount(), 2);
        QCOMPARE(detail->FieldByName("LINE")->AsInteger(), 1);
        master->Next();
        // Bolt (ID 2) has no lines, and Crane (ID 3) has three.
        QVERIFY(detail->IsEmpty());
        master->Next();
        QCOMPARE(detail->RecordCount(), 3);
        QCOMPARE(detail->FieldByName("MASTER_ID")->AsInteger(), 3);
        // Each refiltering of the detail counts as a scroll.
        QVERIFY(scrolls >= 2);

        // A detail record added while the master stands on Crane belongs to Crane.
        detail->Append();
        detail->FieldByName("MASTER_ID")->SetAsInteger(master->FieldByName("ID")->AsInteger());
        detail->FieldByName("LINE")->SetAsInteger(4);
        detail->Post();
        // The appended line carries Crane's ID, so it stays visible as the fourth line.
        QCOMPARE(detail->RecordCount(), 4);

        // While the master's controls are disabled the detail stays where it was.
        master->DisableControls();
        master->First();
        // While the master's controls are disabled, the detail keeps Crane's lines; re-enabling
        // them brings Acme's two lines.
        QCOMPARE(detail->RecordCount(), 4);
        master->EnableControls();
        QCOMPARE(detail->RecordCount(), 2);

        detail->SetMasterSource(nullptr);
        // Without a master source the detail shows all six lines.
        QCOMPARE(detail->RecordCount(), 6);
    }

    void bookmarksSurviveEdits()
    {
        // NAME order: Amy(4), Bob(2), Dan(1), Eve(3), so Dan comes before Eve and the comparison
        // gives -1.
        auto t = makeTable({"Dan", "Bob", "Eve", "Amy"}, "NAME");
        QVERIFY(t->Locate("NAME", "Dan"));
        const TBookmark dan = t->GetBookmark();
        QVERIFY(t->Locate("NAME", "Eve"));
        const TBookmark eve = t->GetBookmark();
        QCOMPARE(t->CompareBookmarks(dan, eve), -1);

        // Move Dan to the end, insert before him, delete a record before him.
        t->GotoBookmark(dan);
        t->Edit();
        t->FieldByName("NAME")->SetAsString("Zack");
        t->Post();
        // The order becomes Bob, Carl, Eve, Zack once Amy is deleted: Dan, renamed Zack, is row 4
        // with ID 1.
        t->AppendRecord({5, "Carl"});
        QVERIFY(t->Locate("NAME", "Amy"));
        t->Delete();

        QVERIFY(t->BookmarkValid(dan));
        t->GotoBookmark(eve);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QString("Eve"));
        t->GotoBookmark(dan);
        QCOMPARE(currentId(*t), 1);
        QCOMPARE(t->RecNo(), 4);
        // Dan's bookmark now follows Eve's, so the comparison gives 1.
        QCOMPARE(t->CompareBookmarks(dan, eve), 1);

        t->Delete();
        // Deleting the record invalidates its bookmark, and going to it throws an engine error.
        QVERIFY(!t->BookmarkValid(dan));
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, t->GotoBookmark(dan));
        QVERIFY(!t->BookmarkValid(TBookmark()));
    }

    void dataLinksAreToldInOrder()
    {
        auto t = makeTable({"A", "B"});
        // Closed before linking, so the link hears the open as "active".
        t->Close();
        TDataSource source;
        source.SetDataSet(t.get());
        RecordingLink link;
        link.SetDataSource(&source);
        QStringList states;
        // Logs the source state as a number once per state change.
        source.OnStateChange = [&](QObject *) { states << QString::number(source.State()); };

        t->Open();
        t->Next();
        t->Edit();
        t->FieldByName("NAME")->SetAsString("B2");
        t->Post();
        t->Append();
        t->Cancel();
        t->Delete();
        t->Close();

        const QStringList expected{
            "active",                  // open
            "scrolled 1",              // next
            "editing", "record",       // edit
            "field NAME",              // field set
            "update", "browsing", "changed", // post
            "editing", "changed",      // append
            "browsing", "changed",     // cancel
            "changed",                 // delete
            "inactive"};
        QCOMPARE(link.log, expected);
        // One state per change: open, edit, post, append, cancel and close; Delete and the moves
        // cause none.
        const QStringList expectedStates{"1", "2", "1", "3", "1", "0"};
        QCOMPARE(states, expectedStates);
    }

    void disabledControlsHearOneChange()
    {
        auto t = makeTable({"A", "B", "C"});
        TDataSource source;
        source.SetDataSet(t.get());
        RecordingLink link;
        link.SetDataSource(&source);
        link.log.clear();
        // While disabled the link hears nothing; EnableControls then sends a single "changed".
        t->DisableControls();
        QVERIFY(t->ControlsDisabled());
        t->Next();
        t->Edit();
        t->FieldByName("NAME")->SetAsString("x");
        t->Post();
        QVERIFY(link.log.isEmpty());
        t->EnableControls();
        QCOMPARE(link.log, QStringList{"changed"});
    }

    void eventsAroundPostAndDelete()
    {
        auto t = makeTable({"A", "B"});
        QStringList log;
        t->BeforePost = [&](TDataSet *) { log << "before post"; };
        t->AfterPost = [&](TDataSet *) { log << "after post"; };
        t->BeforeDelete = [&](TDataSet *) { log << "before delete"; };
        t->AfterDelete = [&](TDataSet *) { log << "after delete"; };
        // Values set in OnNewRecord do not mark the record as modified.
        t->OnNewRecord = [&](TDataSet *ds) {
            log << "new record";
            ds->FieldByName("CITY")->SetAsString("Taipei");
        };
        t->BeforeEdit = [&](TDataSet *) { log << "before edit"; };
        t->Append();
        QCOMPARE(t->FieldByName("CITY")->AsString(), QString("Taipei"));
        QVERIFY(!t->Modified());
        t->FieldByName("ID")->SetAsInteger(3);
        t->Post();
        t->Edit();
        t->Cancel();
        t->Delete();
        // Cancelling an edit fires nothing beyond BeforeEdit; Delete removes the record just
        // posted, leaving two.
        QCOMPARE(log, (QStringList{"new record", "before post", "after post", "before edit",
                                   "before delete", "after delete"}));

        // A refusing BeforePost leaves the record in insert mode.
        t->BeforePost = [](TDataSet *) { throw EDatabaseError("refused"); };
        t->Append();
        t->FieldByName("ID")->SetAsInteger(4);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Post());
        QCOMPARE(t->State(), dsInsert);
        t->Cancel();
        QCOMPARE(t->RecordCount(), 2);
    }

    void keyViolationKeepsTheInsert()
    {
        auto t = std::make_unique<TMemoryTable>();
        t->FieldDefs().Add("ID", ftInteger);
        t->FieldDefs().Add("NAME", ftString, 10);
        // An unnamed primary, unique index on ID.
        t->IndexDefs().Add("", "ID", ixPrimary | ixUnique);
        t->CreateTable();
        t->Open();
        t->AppendRecord({1, "a"});
        t->Append();
        t->FieldByName("ID")->SetAsInteger(1);
        try {
            t->Post();
            QFAIL("a duplicate key was posted");
        } catch (const EDBEngineError &e) {
            // A duplicate key fails with one error, errKeyViolation.
            QCOMPARE(e.ErrorCount(), 1);
            QCOMPARE(e.Errors(0).ErrorCode(), int(hv::db::errKeyViolation));
        }
        // The insert and its values stay, so correcting the ID and posting again succeeds.
        QCOMPARE(t->State(), dsInsert);
        t->FieldByName("ID")->SetAsInteger(2);
        t->Post();
        QCOMPARE(t->RecordCount(), 2);
    }

    void recordLocksAndExclusiveOpen()
    {
        Session().AddAlias("MEMLOCKS", "MEMORY", {"PATH=locks"});
        TTable t1, t2;
        for (TTable *t : {&t1, &t2}) {
            t->SetDatabaseName("MEMLOCKS");
            t->SetTableName("PEOPLE");
        }
        t1.FieldDefs().Add("ID", ftInteger);
        t1.CreateTable();
        t1.Open();
        t1.AppendRecord({1});
        t2.Open();
        // Both tables open the same PEOPLE through the alias's memory database, so t2 sees t1's
        // record.
        QCOMPARE(t2.RecordCount(), 1);

        // The edit locks the record: t2 can neither edit nor delete it and stays browsing.
        t1.Edit();
        try {
            t2.Edit();
            QFAIL("a locked record was edited");
        } catch (const EDBEngineError &e) {
            QCOMPARE(e.Errors(0).ErrorCode(), int(hv::db::errRecordLocked));
        }
        QCOMPARE(t2.State(), dsBrowse);
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, t2.Delete());
        t1.FieldByName("ID")->SetAsInteger(7);
        t1.Post();
        // Posting releases the lock, and t2's Edit reads the record again and sees ID 7.
        t2.Edit(); // the lock went with the post, and t2 sees the new value
        QCOMPARE(t2.FieldByName("ID")->AsInteger(), 7);
        t2.Cancel();

        TTable t3;
        t3.SetDatabaseName("MEMLOCKS");
        t3.SetTableName("PEOPLE");
        t3.SetExclusive(true);
        // An exclusive open fails while other tables have PEOPLE open; once it is held, other
        // opens fail with errTableLocked.
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, t3.Open());
        t1.Close();
        t2.Close();
        t3.Open();
        QCOMPARE(t3.RecordCount(), 1);
        try {
            t1.Open();
            QFAIL("opened a table held exclusively");
        } catch (const EDBEngineError &e) {
            QCOMPARE(e.Errors(0).ErrorCode(), int(hv::db::errTableLocked));
        }
        t3.Close();
        Session().DeleteAlias("MEMLOCKS");
    }

    void indexDefinitions()
    {
        auto t = std::make_unique<TMemoryTable>();
        t->FieldDefs().Add("ID", ftInteger);
        t->FieldDefs().Add("NAME", ftString, 10);
        t->IndexDefs().Add("", "ID", ixPrimary | ixUnique);
        t->IndexDefs().Add("BYNAMEDESC", "NAME", ixDescending);
        t->IndexDefs().Add("BYNAMECI", "NAME", ixCaseInsensitive);
        t->CreateTable();
        t->Open();
        for (const auto &[id, name] : {std::pair{2, "b"}, {1, "C"}, {3, "a"}})
            t->AppendRecord({id, name});
        // With no order given, the unnamed primary index sets the order.
        QCOMPARE(ids(*t), QString("1,2,3")); // the primary index is the default order
        QCOMPARE(t->IndexFieldCount(), 1);
        QCOMPARE(t->IndexFields(0)->FieldName(), QString("ID"));
        t->SetIndexName("BYNAMEDESC");
        // Case-sensitive and descending gives b, a, C, since upper-case letters sort before
        // lower-case ones.
        QCOMPARE(ids(*t), QString("2,3,1")); // b, a, C: descending, case-sensitive
        t->SetIndexName("BYNAMECI");
        QCOMPARE(ids(*t), QString("3,2,1")); // a, b, C
        // FindKey uses the current case-insensitive index, so "B" finds b, ID 2.
        QVERIFY(t->FindKey({"B"}));
        QCOMPARE(currentId(*t), 2);
        QStringList names;
        t->GetIndexNames(names);
        // Index names are listed in definition order, the primary one as "".
        QCOMPARE(names, (QStringList{"", "BYNAMEDESC", "BYNAMECI"}));
        QVERIFY(t->IndexDefs().Primary());
        // The lower-case field name still finds an index on NAME, and the result is BYNAMECI, not
        // the earlier BYNAMEDESC.
        QCOMPARE(t->IndexDefs().GetIndexForFields("name", true)->Name(), QString("BYNAMECI"));
        t->AddIndex("BYID2", "ID;NAME", ixUnique);
        t->SetIndexName("BYID2");
        QCOMPARE(ids(*t), QString("1,2,3"));
        t->DeleteIndex("BYNAMEDESC");
        QVERIFY(!t->IndexDefs().Find("BYNAMEDESC"));
    }

    void noIndexForFields()
    {
        auto t = makeTable({"A"});
        t->Close();
        t->SetIndexName("MISSING");
        // The index name is checked only at Open, which then throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->Open());
        t->SetIndexFieldNames("NOPE");
        try {
            t->Open();
            QFAIL("opened in the order of a missing field");
        } catch (const EDatabaseError &e) {
            // An order on a missing field fails at Open with a message containing "no index for
            // fields" in some case.
            QVERIFY(e.Message().toUpper().contains("NO INDEX FOR FIELDS"));
        }
    }

    void rowEvents_data()
    {
        // Events are +N inserted at row N, -N removed, ~N updated, and * for a reload.
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("events");

        // Records 1:A/T 2:B/K 3:C/T 4:D/T; the filter shows CITY T only. A script is
        // moves and changes: "goto N", "edit NAME[/CITY]", "append ID NAME CITY",
        // "insert ID NAME CITY", "post", "cancel", "delete", "refresh", "batch".
        QTest::newRow("edit in place") << "" << false << "goto 2;edit B2;post" << QStringList{"~2"};
        // By NAME, A renamed E leaves row 1 and lands at row 4.
        QTest::newRow("edit moves in key order") << "NAME" << false << "goto 1;edit E;post"
                                                 << QStringList{"-1", "+4"};
        // The new record first shows at row 5, then moves to its key place: BB goes between B and
        // C.
        QTest::newRow("append lands in key order") << "NAME" << false << "append 5 BB T;post"
                                                   << QStringList{"+5", "-5", "+3"};
        // In ID order, ID 5 stays last, so the post only updates row 5.
        QTest::newRow("append at the end") << "ID" << false << "append 5 E T;post" << QStringList{"+5", "~5"};
        QTest::newRow("insert before the current") << "" << false << "goto 2;insert 9 Q T;post"
                                                   << QStringList{"+2", "~2"};
        // A cancelled insert removes the row it showed.
        QTest::newRow("insert cancelled") << "" << false << "goto 3;insert 9 Q T;cancel" << QStringList{"+3", "-3"};
        QTest::newRow("edit cancelled") << "" << false << "goto 1;edit X;cancel" << QStringList{"~1"};
        // Cancelling an edit that changed nothing sends no event.
        QTest::newRow("unchanged edit cancelled") << "" << false << "goto 1;edit;cancel" << QStringList{};
        QTest::newRow("delete") << "" << false << "goto 3;delete" << QStringList{"-3"};
        QTest::newRow("delete the last") << "ID" << false << "goto 4;delete" << QStringList{"-4"};
        // With the filter, row 2 is C (ID 3); changing its city to K removes it from view.
        QTest::newRow("filtered edit leaves the filter") << "" << true << "goto 2;edit C/K;post"
                                                         << QStringList{"-2"};
        QTest::newRow("filtered edit stays") << "" << true << "goto 2;edit C2/T;post" << QStringList{"~2"};
        // A new record shows while inserting, even one the filter refuses, and the post removes
        // it.
        QTest::newRow("filtered append refused") << "" << true << "append 5 E K;post" << QStringList{"+4", "-4"};
        // AA with city T passes the filter and moves from row 4 to row 2, after A.
        QTest::newRow("filtered append shown") << "NAME" << true << "append 5 AA T;post"
                                               << QStringList{"+4", "-4", "+2"};
        QTest::newRow("filtered delete") << "" << true << "goto 3;delete" << QStringList{"-3"};
        QTest::newRow("refresh") << "" << true << "refresh" << QStringList{"*"};
        // Changes made while controls are disabled are reported as one reload when they are
        // re-enabled.
        QTest::newRow("changes while controls are disabled") << "" << false
                                                             << "batch;append 5 E T;post;goto 1;delete;batch"
                                                             << QStringList{"*"};
    }
    void rowEvents()
    {
        QFETCH(QString, order);
        QFETCH(bool, filtered);
        QFETCH(QString, script);
        QFETCH(QStringList, events);

        auto t = makeTable({"A/T", "B/K", "C/T", "D/T"}, order);
        CityFilter filter;
        if (filtered)
            filter.install(*t);
        TDataSource source;
        source.SetDataSet(t.get());
        RowMirror mirror;
        mirror.SetDataSource(&source);
        // Linking an open dataset already gives the mirror every row.
        QCOMPARE(mirror.rows, RowMirror::allRows(*t));

        for (const QString &step : script.split(QLatin1Char(';'))) {
            // Each step is a command followed by space-separated arguments; an edit argument is
            // NAME or NAME/CITY.
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == "goto") {
                t->SetRecNo(w[1].toInt());
            } else if (w[0] == "edit") {
                t->Edit();
                if (w.size() > 1) {
                    t->FieldByName("NAME")->SetAsString(w[1].section('/', 0, 0));
                    if (w[1].contains('/'))
                        t->FieldByName("CITY")->SetAsString(w[1].section('/', 1));
                }
            } else if (w[0] == "append" || w[0] == "insert") {
                w[0] == "append" ? t->Append() : t->Insert();
                t->FieldByName("ID")->SetAsInteger(w[1].toInt());
                t->FieldByName("NAME")->SetAsString(w[2]);
                t->FieldByName("CITY")->SetAsString(w[3]);
            } else if (w[0] == "post") {
                t->Post();
            } else if (w[0] == "cancel") {
                t->Cancel();
            } else if (w[0] == "delete") {
                t->Delete();
            } else if (w[0] == "refresh") {
                t->Refresh();
            } else if (w[0] == "batch") {
                // Each batch toggles the disabled controls.
                t->ControlsDisabled() ? t->EnableControls() : t->DisableControls();
            }
            // After every step the grid's rows are the dataset's, the record being
            // inserted or edited included (with controls disabled it hears nothing).
            if (!t->ControlsDisabled())
                QVERIFY2(mirror.rows == RowMirror::allRows(*t),
                         qPrintable(step + ": " + mirror.rows.join(' ') + " / "
                                    + RowMirror::allRows(*t).join(' ')));
        }
        QCOMPARE(mirror.events, events);
    }

    void filterAskedOncePerChange()
    {
        QStringList names;
        for (int i = 0; i < 1000; ++i)
            names << QStringLiteral("N%1/%2").arg(i).arg(i % 4 == 0 ? "T" : "K");
        auto t = makeTable(names);
        CityFilter filter;
        filter.install(*t);

        // A grid's first page asks about the first records only.
        QCOMPARE(t->RowCountUpTo(10), 10);
        QVERIFY2(filter.asked <= 40, qPrintable(QString::number(filter.asked)));
        QVERIFY(!t->RowCountKnown());

        // Counting, numbering and reading every row ask about each record once.
        QCOMPARE(t->RecordCount(), 250);
        QVERIFY(t->RowCountKnown());
        hv::db::Record row;
        for (int r = 1; r <= 250; ++r) {
            QVERIFY(t->ReadRow(r, row));
            // Visible row r is record 4(r - 1) + 1, since IDs start at 1 and record 0 passes.
            QCOMPARE(t->FieldByName("ID")->ValueIn(row).toInt(), 4 * (r - 1) + 1);
        }
        for (int r = 250; r >= 1; r -= 7) {
            t->SetRecNo(r);
            QCOMPARE(t->RecNo(), r);
        }
        QCOMPARE(t->RecordCount(), 250);
        // Reading rows and setting row numbers reused the answers: 1000 questions in all.
        QCOMPARE(filter.asked, 1000);

        // A post is a change: the filter is asked again, once per record (and once
        // more about the posted record, to find the current record again).
        t->SetRecNo(1);
        filter.asked = 0;
        t->Edit();
        t->FieldByName("CITY")->SetAsString("K");
        t->Post();
        // The post made the answers stale: the recount asks about every record again, the second
        // RecordCount reuses them, and the total stays between 1000 and 1002.
        QCOMPARE(t->RecordCount(), 249);
        QCOMPARE(t->RecordCount(), 249);
        QVERIFY2(filter.asked >= 1000 && filter.asked <= 1002, qPrintable(QString::number(filter.asked)));
    }

    void readRowLeavesTheDataSetAlone()
    {
        auto t = makeTable({"A", "B", "C"});
        TDataSource source;
        source.SetDataSet(t.get());
        RecordingLink link;
        link.SetDataSource(&source);
        link.log.clear();
        int scrolls = 0;
        t->AfterScroll = [&](TDataSet *) { ++scrolls; };
        TField *name = t->FieldByName("NAME");
        hv::db::Record row;
        QVERIFY(t->ReadRow(3, row));
        QCOMPARE(name->ValueIn(row), QVariant("C"));
        // Row numbers outside 1..3 read nothing and return false.
        QVERIFY(!t->ReadRow(4, row));
        QVERIFY(!t->ReadRow(0, row));
        QCOMPARE(name->AsString(), QString("A"));
        QCOMPARE(t->RecNo(), 1);
        QCOMPARE(t->CurrentRow(), 1);
        // Reading rows moves no cursor, fires no scroll and tells the link nothing.
        QCOMPARE(scrolls, 0);
        QVERIFY(link.log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
