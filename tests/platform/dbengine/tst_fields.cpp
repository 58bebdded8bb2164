// Fields: values of every type, null against empty, display texts and the installable
// text handler, conversions, and the field data link of a control.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TFieldDataLink.h"
#include "platform/dbengine/TMemoryTable.h"

#include <QTest>

#include <memory>

namespace {

// Builds an open, empty memory table with one field of each tested type. The order of the
// definitions is the order in which AppendRecord fills values, so a record's third value is INT,
// its sixth FLOAT and its ninth DATE. STR's size counts bytes, and BCD's size is the decimals
// kept: 3.14159 is stored as 3.14.
std::unique_ptr<TMemoryTable> allTypes()
{
    auto t = std::make_unique<TMemoryTable>();
    TFieldDefs &d = t->FieldDefs();
    d.Add("STR", ftString, 10);
    d.Add("SMALL", ftSmallint);
    d.Add("INT", ftInteger);
    d.Add("WORD", ftWord);
    d.Add("AUTO", ftAutoInc);
    d.Add("FLOAT", ftFloat);
    d.Add("CURR", ftCurrency);
    d.Add("BCD", ftBCD, 2);
    d.Add("DATE", ftDate);
    d.Add("TIME", ftTime);
    d.Add("DT", ftDateTime);
    d.Add("BOOL", ftBoolean);
    d.Add("MEMO", ftMemo, 10);
    d.Add("GRAPHIC", ftGraphic, 10);
    d.Add("BYTES", ftBytes, 4);
    t->CreateTable();
    t->Open();
    return t;
}

} // namespace

class TestFields : public QObject {
    Q_OBJECT
private slots:
    // Columns: the field name, the value to set (an invalid value means leave it unset), AsString
    // and DisplayText after posting, and whether setting an empty text makes the field null.
    void valuesAndNulls_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QString>("displayText");
        QTest::addColumn<bool>("emptyTextIsNull");

        QTest::newRow("string") << "STR" << QVariant("abc") << "abc" << "abc" << false;
        QTest::newRow("smallint") << "SMALL" << QVariant(-12) << "-12" << "-12" << true;
        QTest::newRow("integer") << "INT" << QVariant(123456) << "123456" << "123456" << true;
        QTest::newRow("word") << "WORD" << QVariant(65535) << "65535" << "65535" << true;
        // The autoincrement field is never set; posting gives it 1 in a fresh table.
        QTest::newRow("autoincrement") << "AUTO" << QVariant() << "1" << "1" << true;
        QTest::newRow("float") << "FLOAT" << QVariant(1.5) << "1.5" << "1.5" << true;
        // AsString keeps two decimals, while DisplayText adds the currency sign and thousands
        // separators, so 1200 shows as NT$1,200.00.
        QTest::newRow("currency") << "CURR" << QVariant(1200) << "1200.00" << "NT$1,200.00" << true;
        QTest::newRow("BCD") << "BCD" << QVariant(3.14159) << "3.14" << "3.14" << true;
        QTest::newRow("date") << "DATE" << QVariant(QDate(2007, 5, 3)) << "2007/05/03" << "2007/05/03" << true;
        QTest::newRow("time") << "TIME" << QVariant(QTime(14, 5)) << "14:05:00" << "14:05:00" << true;
        QTest::newRow("date-time") << "DT" << QVariant(QDateTime(QDate(2007, 5, 3), QTime(14, 5)))
                                   << "2007/05/03 14:05:00" << "2007/05/03 14:05:00" << true;
        QTest::newRow("Boolean") << "BOOL" << QVariant(true) << "True" << "True" << true;
        // A filled memo shows (MEMO) in capitals and a null or empty one shows (Memo). STR and
        // MEMO keep an empty text as an empty, non-null value.
        QTest::newRow("memo") << "MEMO" << QVariant(QStringLiteral("備註")) << QStringLiteral("備註") << "(MEMO)" << false;
        QTest::newRow("graphic") << "GRAPHIC" << QVariant(QByteArray("GIF89a")) << "GIF89a" << "(GRAPHIC)" << true;
        QTest::newRow("bytes") << "BYTES" << QVariant(QByteArray("\x01\x02", 2)) << QString::fromLatin1("\x01\x02", 2)
                               << "(Bytes)" << true;
    }
    // Each row walks one field through null on append, then a posted value reread by Refresh, then
    // an empty text, Clear and a final post.
    void valuesAndNulls()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, asString);
        QFETCH(QString, displayText);
        QFETCH(bool, emptyTextIsNull);

        auto t = allTypes();
        TField *f = t->FieldByName(field);
        t->Append();
        QVERIFY(f->IsNull());
        QCOMPARE(f->AsString(), QString());
        // Blobs show their kind even when empty, as grids do.
        const QString nullText = field == "MEMO" ? "(Memo)" : field == "GRAPHIC" ? "(Graphic)" : "";
        QCOMPARE(f->DisplayText(), nullText);
        if (value.isValid())
            f->SetValue(value);
        t->Post();
        t->Refresh();
        QVERIFY(!f->IsNull());
        QCOMPARE(f->AsString(), asString);
        QCOMPARE(f->DisplayText(), displayText);

        t->Edit();
        // Text assigned to the autoincrement field is refused. It keeps its value and is the only
        // field still non-null after the last post.
        if (field == "AUTO")
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, f->SetAsString(""));
        else {
            f->SetAsString("");
            QCOMPARE(f->IsNull(), emptyTextIsNull);
            QCOMPARE(f->AsString(), QString());
            f->Clear();
            QVERIFY(f->IsNull());
            // Typed getters on a null field give zero or false rather than throwing.
            QCOMPARE(f->AsInteger(), 0);
            QCOMPARE(f->AsFloat(), 0.0);
            QVERIFY(!f->AsBoolean());
        }
        t->Post();
        QCOMPARE(f->IsNull(), field != "AUTO");
    }

    // An empty string in STR and MEMO is stored as a value, so Locate finds the row by "" but not
    // by null.
    void emptyStringStaysEmpty()
    {
        auto t = allTypes();
        t->Append();
        t->FieldByName("STR")->SetAsString("");
        t->FieldByName("MEMO")->SetAsString("");
        t->Post();
        QVERIFY(!t->FieldByName("STR")->IsNull());
        QVERIFY(!t->FieldByName("MEMO")->IsNull());
        QCOMPARE(t->FieldByName("MEMO")->DisplayText(), QString("(Memo)"));
        QVERIFY(t->Locate("STR", QString("")));
        QVERIFY(!t->Locate("STR", QVariant()));
    }

    // An invalid stored value marks a text that must be refused; otherwise the column holds the
    // value the field has after SetAsString.
    void conversions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored"); // invalid: the text is refused

        QTest::newRow("smallint too big") << "SMALL" << "40000" << QVariant();
        QTest::newRow("word negative") << "WORD" << "-1" << QVariant();
        QTest::newRow("integer not a number") << "INT" << "12a" << QVariant();
        QTest::newRow("integer with blanks") << "INT" << " 42 " << QVariant(42);
        QTest::newRow("currency text") << "CURR" << "NT$1,200.5" << QVariant(1200.5);
        QTest::newRow("float not a number") << "FLOAT" << "abc" << QVariant();
        QTest::newRow("date text") << "DATE" << "2007/05/03" << QVariant(QDate(2007, 5, 3));
        QTest::newRow("date ISO") << "DATE" << "2007-05-03" << QVariant(QDate(2007, 5, 3));
        QTest::newRow("date nonsense") << "DATE" << "2007/13/40" << QVariant();
        QTest::newRow("time text") << "TIME" << "14:05" << QVariant(QTime(14, 5));
        QTest::newRow("Boolean T") << "BOOL" << "T" << QVariant(true);
        QTest::newRow("Boolean false") << "BOOL" << "false" << QVariant(false);
        QTest::newRow("Boolean other") << "BOOL" << "maybe" << QVariant();
        // Sizes count bytes of code page 950; a double-byte character is never split.
        QTest::newRow("string cut") << "STR" << QStringLiteral("中文字中文字") << QVariant(QStringLiteral("中文字中文"));
        // STR holds 10 bytes. Nine ASCII letters take 9, and the following two-byte character
        // would need 11, so it is dropped whole. Likewise six two-byte characters (12 bytes) keep
        // five (10 bytes).
        QTest::newRow("string cut before a lead byte") << "STR" << QStringLiteral("abcdefghi中") << QVariant("abcdefghi");
    }
    // A refused text throws and leaves the field null, which holds because each row uses a freshly
    // appended record.
    void conversions()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        auto t = allTypes();
        t->Append();
        TField *f = t->FieldByName(field);
        if (!stored.isValid()) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, f->SetAsString(text));
            QVERIFY(f->IsNull());
            return;
        }
        f->SetAsString(text);
        QCOMPARE(f->Value(), stored);
    }

    // A TIME field keeps only the time, on ZeroDate, and a DATE field drops the time.
    // SetAsFloat(2.6) on an integer rounds to 3 rather than truncating. A string converts to an
    // integer only when its text is a number, and "17" is not taken as a date-time.
    void typedAccessors()
    {
        auto t = allTypes();
        t->Append();
        t->FieldByName("TIME")->SetAsDateTime(QDateTime(QDate(2020, 1, 1), QTime(8, 30)));
        QCOMPARE(t->FieldByName("TIME")->AsDateTime(), QDateTime(TField::ZeroDate(), QTime(8, 30)));
        t->FieldByName("DATE")->SetAsDateTime(QDateTime(QDate(2020, 1, 2), QTime(8, 30)));
        QCOMPARE(t->FieldByName("DATE")->Value(), QVariant(QDate(2020, 1, 2)));
        t->FieldByName("FLOAT")->SetAsInteger(3);
        QCOMPARE(t->FieldByName("FLOAT")->AsFloat(), 3.0);
        t->FieldByName("INT")->SetAsFloat(2.6);
        QCOMPARE(t->FieldByName("INT")->AsInteger(), 3);
        t->FieldByName("STR")->SetAsInteger(17);
        QCOMPARE(t->FieldByName("STR")->AsInteger(), 17);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("STR")->AsDateTime());
        t->FieldByName("STR")->SetAsString("x");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->FieldByName("STR")->AsInteger());
        // Numeric fields align right and strings left. DisplayLabel falls back to the field name
        // until one is set.
        QCOMPARE(t->FieldByName("INT")->Alignment(), int(hv::db::alignRightJustify));
        QCOMPARE(t->FieldByName("STR")->Alignment(), int(hv::db::alignLeftJustify));
        QCOMPARE(t->FieldByName("STR")->Size(), 10);
        QCOMPARE(t->FieldByName("STR")->DataType(), ftString);
        QCOMPARE(t->FieldByName("AUTO")->DataType(), ftAutoInc);
        QVERIFY(qobject_cast<TCurrencyField *>(t->FieldByName("CURR")));
        QVERIFY(qobject_cast<TMemoField *>(t->FieldByName("MEMO")));
        t->FieldByName("STR")->SetDisplayLabel(QStringLiteral("名稱"));
        QCOMPARE(t->FieldByName("STR")->DisplayLabel(), QStringLiteral("名稱"));
        QCOMPARE(t->FieldByName("INT")->DisplayLabel(), QString("INT"));
    }

    void textHandler()
    {
        auto t = allTypes();
        // Record "a" gets a date in the ninth position, and "b" gets only its string, so row 2 has
        // a null DATE.
        t->AppendRecord({"a", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                         QDate(2007, 5, 3)});
        t->AppendRecord({"b"});
        t->First();
        TField *date = t->FieldByName("DATE");
        // A Republic-of-China year text for showing, the plain date for editing.
        date->OnGetText = [](TField *f, QString &text, bool displayText) {
            if (f->IsNull())
                text.clear();
            else if (displayText)
                text = QStringLiteral("%1/%2").arg(f->AsDateTime().date().year() - 1911)
                           .arg(f->AsDateTime().date().toString("MM/dd"));
            else
                text = f->AsDateTime().date().toString("yyyy-MM-dd");
        };
        QCOMPARE(date->DisplayText(), QString("96/05/03"));
        QCOMPARE(date->Text(), QString("2007-05-03"));
        QCOMPARE(date->AsString(), QString("2007/05/03")); // the value's own text is untouched
        // Texts of another row, through the same hook, without moving.
        hv::db::Record row;
        // DisplayTextOf and TextOf run the hook on a value from another row or a given value. The
        // expected texts show that the hook's field reports that value while the hook runs: row
        // 2's null gives an empty text. Afterwards the record is still row 1, and its own text is
        // unchanged.
        QVERIFY(t->ReadRow(2, row));
        QCOMPARE(date->DisplayTextOf(date->ValueIn(row)), QString());
        QVERIFY(t->ReadRow(1, row));
        QCOMPARE(date->TextOf(date->ValueIn(row)), QString("2007-05-03"));
        QCOMPARE(date->DisplayTextOf(QDate(2011, 10, 10)), QString("100/10/10"));
        QCOMPARE(t->RecNo(), 1);
        QCOMPARE(date->DisplayText(), QString("96/05/03"));

        QStringList seen;
        // With OnSetText set, SetText hands the raw text to the hook instead of parsing it.
        // "97/01/02" becomes year 97 + 1911 = 2008, January 2.
        date->OnSetText = [&](TField *f, const QString &text) {
            seen << text;
            f->SetAsDateTime(QDateTime(QDate(text.section('/', 0, 0).toInt() + 1911,
                                             text.section('/', 1, 1).toInt(), text.section('/', 2, 2).toInt()),
                                       QTime(0, 0)));
        };
        t->Edit();
        date->SetText("97/01/02");
        t->Post();
        QCOMPARE(seen, QStringList{"97/01/02"});
        QCOMPARE(date->Value(), QVariant(QDate(2008, 1, 2)));
        // Removing the hook brings back the field's own yyyy/MM/dd text.
        date->OnGetText = nullptr;
        QCOMPARE(date->DisplayText(), QString("2008/01/02"));
    }

    void displayFormats()
    {
        auto t = allTypes();
        t->AppendRecord({"a", QVariant(), 1234567, QVariant(), QVariant(), -0.5});
        auto *i = qobject_cast<TIntegerField *>(t->FieldByName("INT"));
        i->SetDisplayFormat("#,##0");
        QCOMPARE(i->DisplayText(), QString("1,234,567"));
        QCOMPARE(i->Text(), QString("1234567"));
        auto *f = qobject_cast<TFloatField *>(t->FieldByName("FLOAT"));
        // The percent format does not scale the value: -0.5 shows as -0.50%.
        f->SetDisplayFormat("0.00%");
        QCOMPARE(f->DisplayText(), QString("-0.50%"));
        auto *b = qobject_cast<TBooleanField *>(t->FieldByName("BOOL"));
        // The text before the semicolon stands for true and the one after it for false.
        // SetAsString accepts these texts too, and Cancel drops the edit.
        b->SetDisplayValues(QStringLiteral("是;否"));
        t->Edit();
        b->SetAsString(QStringLiteral("否"));
        QCOMPARE(b->DisplayText(), QStringLiteral("否"));
        QCOMPARE(b->AsBoolean(), false);
        t->Cancel();
        auto *d = qobject_cast<TDateTimeField *>(t->FieldByName("DT"));
        t->Edit();
        d->SetValue(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        d->SetDisplayFormat("yyyy.MM.dd hh:mm");
        QCOMPARE(d->DisplayText(), QString("2001.02.03 04:05"));
        t->Cancel();
    }

    // OnDataChange fires on binding and on every move of the record. OnEditingChange fires on each
    // change of edit state. OnUpdateData fires at Post when the link has been marked modified.
    void fieldDataLinkFollowsTheRecord()
    {
        auto t = allTypes();
        t->AppendRecord({"first"});
        t->AppendRecord({"second"});
        t->First();
        TDataSource source;
        source.SetDataSet(t.get());

        // A stand-in for an edit control: shows the field, writes it back on post.
        QString shown, typed;
        QStringList editing;
        TFieldDataLink link;
        link.OnDataChange = [&](QObject *) { shown = link.Field() ? link.Field()->DisplayText() : QString(); };
        link.OnEditingChange = [&](QObject *) { editing << (link.Editing() ? "on" : "off"); };
        link.OnUpdateData = [&](QObject *) { link.Field()->SetAsString(typed); };
        link.SetDataSource(&source);
        link.SetFieldName("STR");
        QCOMPARE(shown, QString("first"));
        QVERIFY(link.CanModify());

        t->Next();
        QCOMPARE(shown, QString("second"));

        // Typing: the control puts the dataset into edit mode and marks itself modified.
        QVERIFY(link.Edit());
        QCOMPARE(t->State(), dsEdit);
        typed = "typed";
        link.SetModified();
        t->Post();
        QCOMPARE(t->FieldByName("STR")->AsString(), QString("typed"));
        QCOMPARE(shown, QString("typed"));
        QCOMPARE(editing, (QStringList{"off", "on", "off"}));

        // A change of another field leaves the control alone, its own field redisplays it.
        t->Edit();
        shown.clear();
        // Only a change to the linked field fires OnDataChange.
        t->FieldByName("INT")->SetAsInteger(1);
        QCOMPARE(shown, QString());
        t->FieldByName("STR")->SetAsString("direct");
        QCOMPARE(shown, QString("direct"));
        t->Cancel();

        // Without AutoEdit the link cannot put the dataset into edit mode, so Edit returns false.
        source.SetAutoEdit(false);
        QVERIFY(!link.Edit());
        QCOMPARE(t->State(), dsBrowse);

        // Closing unbinds the field and clears the display. Reopening binds it again and shows the
        // first record.
        t->Close();
        QVERIFY(!link.Field());
        QCOMPARE(shown, QString());
        t->Open();
        QVERIFY(link.Field());
        QCOMPARE(shown, QString("first"));
    }
};

QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
