#pragma once
// A dataset: records seen one at a time through a cursor, with the state machine
// (inactive, browse, edit, insert), moves, bookmarks, locate, filters by callback, the
// before/after events and the notification of data sources and their links.
//
// Tables and queries are datasets (TTable, TQuery); they differ only in where their
// cursor comes from (CreateCursor). A dataset never copies its table: it reads the
// record at the cursor position when it moves.
//
// Grids and exports read other records without moving: ReadRow reads any row into a
// record buffer (the fields' DisplayTextOf and TextOf give its texts), and the row data
// events (deRecordInserted, deRecordRemoved, deRecordUpdated, deRecordsChanged) tell
// which rows a post, a cancel, a delete or an insert touched. Record numbers, counts and
// rows of a filtered dataset come from the filter's answers, kept until the next change
// (RecordNumbering.h).

#include "platform/component/Component.h"
#include "platform/dbengine/DbTypes.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/RecordNumbering.h"
#include "platform/dbengine/TField.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TField;
class TDataSet;
class TDataSource;
class TDatabase;
class TSession;
class EDatabaseError;

using TBookmark = QByteArray;
using TDataSetNotifyEvent = std::function<void(TDataSet *DataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet *DataSet, bool &Accept)>;

class TDataSet : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)

public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    // Opening and state.
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool v);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }
    // Active read from a design opens the dataset here, once the whole form is read.
    void Loaded() override;

    // Moves. RecNo is 1-based in the current order and range.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty();
    int RecNo();
    void SetRecNo(int v);
    int RecordCount();

    // Bookmarks survive edits of this and other records; an empty one is invalid.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark &bookmark);
    bool BookmarkValid(const TBookmark &bookmark);
    void FreeBookmark(TBookmark &bookmark) { bookmark.clear(); }
    int CompareBookmarks(const TBookmark &a, const TBookmark &b);

    // Editing.
    void Append();
    void Insert();
    virtual void Edit();
    virtual void Post();
    virtual void Cancel();
    virtual void Delete();
    void Refresh();
    // Posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the data links to write their controls into the record (deUpdateRecord).
    void UpdateRecord();
    bool Modified() const { return m_modified; }
    void SetModified(bool v) { m_modified = v; }
    virtual bool CanModify() const;
    void AppendRecord(const QVariantList &values);
    void InsertRecord(const QVariantList &values);

    // Locate: fields ";"-separated, values one QVariant or a QVariantList.
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = {});
    // The result fields' value(s) of the first match, without moving; null when none.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields);

    // Fields.
    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int i) const { return m_fields.at(i); }
    TField *FieldByName(const QString &name) const; // EDatabaseError when there is none
    TField *FindField(const QString &name) const;
    TField *FieldByNumber(int fieldNo) const;
    void GetFieldNames(QStringList &list) const;
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    const TFieldDefs &FieldDefs() const { return m_fieldDefs; }
    QVariant FieldValues(const QString &name) const;
    void SetFieldValues(const QString &name, const QVariant &value);

    // Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Filter by callback.
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool v);
    TFilterRecordEvent OnFilterRecord;
    void SetOnFilterRecord(TFilterRecordEvent handler);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord;

    // Rows: the records as a grid shows them, numbered from 1 in the dataset's order,
    // range and filter, with the record being inserted among them at its place and the
    // record being edited as it is being edited. Reading a row never moves the dataset,
    // sends no event and leaves every field on the current record; only OnFilterRecord
    // runs, once per record between two changes. A filter whose criteria change must be
    // applied again (Refresh, or setting Filtered or OnFilterRecord).
    int RowCount();
    // RowCount(), counting no further than `limit` rows (the first page of a grid reads
    // only the records it shows).
    int RowCountUpTo(int limit);
    // Whether RowCount() is known without reading further records.
    bool RowCountKnown();
    // Reads row `row` into `buffer` (one value per field, by FieldNo - 1); false when
    // there is no such row.
    bool ReadRow(int row, hv::db::Record &buffer);
    // The row of the current record (of the record being inserted); 0 when there is none.
    int CurrentRow();

    // For fields, data sources and links.
    QVariant FieldValue(int index) const;
    QVariant OldFieldValue(int index) const;
    void SetFieldValue(TField *field, const QVariant &value);
    void DataEvent(TDataEvent event, TField *field = nullptr, int info = 0);
    void AddDataSource(TDataSource *source);
    void RemoveDataSource(TDataSource *source);
    QList<TDataSource *> DataSources() const { return m_dataSources; }
    void AddField(TField *field);
    void RemoveField(TField *field);

    // The database and session the dataset works in; null for datasets without one.
    virtual TDatabase *Database() const { return nullptr; }
    virtual TSession *DBSession() const { return nullptr; }
    // Writes buffered changes to disk.
    void FlushBuffers();
    // Takes in other users' changes and re-reads the current record.
    void UpdateCursorPos();
    // The database closes: close, and let go of anything prepared on it.
    virtual void DatabaseDisconnecting() { Close(); }
    // The open cursor, for drivers' helpers and the library's repair code.
    hv::db::TableCursor *Cursor() const { return m_cursor.get(); }

protected:
    virtual std::unique_ptr<hv::db::TableCursor> CreateCursor() = 0;
    virtual void DoBeforeOpen() { call(BeforeOpen); }
    virtual void DoAfterOpen() { call(AfterOpen); }
    virtual void DoBeforeClose() { call(BeforeClose); }
    virtual void DoAfterClose() { call(AfterClose); }
    virtual void DoAfterScroll() { call(AfterScroll); }
    virtual void DoOnNewRecord() { call(OnNewRecord); }
    // Cursor opened, fields bound: the table's order and range are set here.
    virtual void OpenCursorDone() {}
    virtual void CloseCursorDone() {}
    // Positions [low, high) of the cursor that the dataset shows (ranges, detail ranges);
    // high RecordNumbering::ToEnd: to the end of the cursor, read live.
    virtual std::pair<int, int> CurrentRange();
    // The range changed: CurrentRange() is asked again before the next move.
    void InvalidateRange() { m_rangeValid = false; }
    // The shown range, for key searches: its first position, one past its last, and
    // whether a position lies in it.
    int RangeLow();
    int RangeEnd();
    bool InRange(int pos);
    // Re-reads the range and moves to the first record; the dataset's links are told,
    // and that every row may have changed.
    void ResetToFirst();
    // After a change of order: finds the current record again and tells the links.
    void ResyncAfterReorder();
    // Moves to a cursor position with the scroll events (key searches).
    void GotoPosition(int pos);
    void CheckActive() const;
    void CheckBrowseState(const char *operation);
    void call(const TDataSetNotifyEvent &event) { if (event) event(this); }

private:
    void openCursor();
    void closeCursor();
    void bindFields();
    // The shown records of the current range and filter.
    hv::db::RecordNumbering &records();
    bool accept(int pos);
    void readCurrent();
    void moveTo(int pos);
    void beginEditing(TDataSetState newState, bool append);
    void setState(TDataSetState state);
    void checkRequired();
    // After changes of the table: the range and the filter's answers are read anew and
    // the current record is found again (refind() alone keeps them).
    void resync();
    void refind();
    // Takes in other users' changes; throws when the current record went with them.
    void refreshBeforeChange();
    void rowsChanged() { DataEvent(deRecordsChanged); }
    // The row events of a record that stood at row `before` and stands at `after` now
    // (0: not shown); all rows when the table gained or lost other records on the way.
    void tellRowMoved(int before, int after, bool countAsExpected);
    QList<int> fieldIndexes(const QString &names) const;

    std::unique_ptr<hv::db::TableCursor> m_cursor;
    TDataSetState m_state = dsInactive;
    bool m_streamedActive = false;
    TFieldDefs m_fieldDefs;
    QList<TField *> m_fields;
    QList<TField *> m_createdFields; // fields the dataset made on open, freed on close
    QList<TDataSource *> m_dataSources;

    int m_pos = -1;            // cursor position of the current record, -1: none
    bool m_bof = true;
    bool m_eof = true;
    bool m_rangeValid = false;
    hv::db::RecordNumbering m_records;
    hv::db::Record m_current;  // the current record as read
    hv::db::Record m_buffer;   // the record being edited or inserted
    // The record OnFilterRecord is asked about (state dsFilter); fields read it then.
    // Its fields are read from the cursor as the handler asks for them, so that a
    // handler that looks at one field decodes one field of each record.
    struct FilterRecord {
        int pos = -1;
        hv::db::Record values;
        std::vector<char> isRead; // per field, while `whole` is false
        std::vector<int> read;    // the fields read, while `whole` is false
        bool whole = false;
        // Ready for the record at `pos`: only the values read before are cleared.
        void reset(int position, int fields);
    };
    QVariant filterValue(int index) const;
    FilterRecord *m_filterRecord = nullptr;
    FilterRecord m_filterScratch; // reused record by record (a nested ask gets its own)
    bool m_modified = false;
    bool m_locked = false;
    int m_insertBefore = -1;
    int m_insertRow = 0;       // row of the record being inserted, 0 when not inserting
    bool m_filtered = false;
    int m_disableCount = 0;
    TDataEvent m_enableEvent = deDataSetChange;
    TDataSetState m_disabledState = dsInactive;
    bool m_rowsChangedWhileDisabled = false;
    TBookmark m_bookmark;      // of the current record
};
