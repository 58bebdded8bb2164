/*
 * Implements a dataset over a TableCursor. Opening creates the cursor and binds fields to its
 * field defs. records() lazily builds a RecordNumbering that maps cursor positions in the current
 * range, through the optional filter, to 1-based record numbers. Navigation, locate and editing
 * work on cursor positions (m_pos), while grids work on rows. Edits go into m_buffer and reach the
 * cursor only on Post; during an insert, a virtual row at m_insertRow joins the rows. Every change
 * reaches the data sources through DataEvent, which DisableControls holds back and EnableControls
 * replays as one event.
 */
#include "platform/dbengine/TDataSet.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TDataSource.h"

#include <limits>

using hv::db::Record;

static bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    // Subclasses close themselves; this is the last line of defence for the cursor.
    m_cursor.reset();
    // The list is copied because detaching a source can change m_dataSources during the loop.
    const auto sources = m_dataSources;
    for (TDataSource *source : sources)
        source->SetDataSet(nullptr);
    for (TField *field : std::as_const(m_fields)) {
        // Fields the dataset did not create outlive it, so they are unbound rather than left
        // pointing at it.
        if (!m_createdFields.contains(field))
            field->Bind(nullptr, 0);
    }
}

void TDataSet::Loaded()
{
    // Applies an Active value that was streamed in while loading (see 589).
    if (m_streamedActive)
        SetActive(true);
}

void TDataSet::CheckActive() const
{
    if (m_state == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBrowseState(const char *operation)
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        CheckBrowseMode();
    Q_UNUSED(operation);
}

void TDataSet::SetActive(bool v)
{
    if (IsLoading()) {
        // While loading, the value is only remembered; Loaded opens the dataset afterwards.
        m_streamedActive = v;
        return;
    }
    if (v == Active())
        return;
    if (v) {
        DoBeforeOpen();
        try {
            openCursor();
        } catch (...) {
            // A failed open tears down whatever was already opened and rethrows; the state stays
            // dsInactive.
            closeCursor();
            throw;
        }
        setState(dsBrowse);
        DoAfterOpen();
        DoAfterScroll();
    } else {
        DoBeforeClose();
        // Links learn of the close (deUpdateState) while the cursor and fields still exist; they
        // are torn down afterwards.
        setState(dsInactive);
        closeCursor();
        DoAfterClose();
    }
}

void TDataSet::openCursor()
{
    m_cursor = CreateCursor();
    m_fieldDefs = m_cursor->fieldDefs();
    bindFields();
    // Forces records() to build a numbering for the new cursor once OpenCursorDone has run. On an
    // empty range, first is -1, so the current record is blank and Eof is true.
    m_rangeValid = false;
    OpenCursorDone();
    const int first = records().first();
    moveTo(first);
    m_bof = true;
    m_eof = first < 0;
}

void TDataSet::closeCursor()
{
    CloseCursorDone();
    m_records.clear();
    m_rangeValid = false;
    m_cursor.reset();
    const auto created = m_createdFields;
    m_createdFields.clear();
    // Fields created at open are deleted; fields supplied from outside stay in the list but are
    // bound with field number 0.
    for (TField *field : created) {
        m_fields.removeAll(field);
        field->Bind(nullptr, 0);
        delete field;
    }
    for (TField *field : std::as_const(m_fields))
        field->Bind(this, 0);
    m_current.clear();
    m_buffer.clear();
    m_filterRecord = nullptr;
    m_insertRow = 0;
    m_pos = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_bookmark.clear();
}

void TDataSet::bindFields()
{
    // With no fields given, one field is made per field def, numbered from 1 in def order. Size is
    // set only for types with a length, and auto-increment fields are never required.
    if (m_fields.isEmpty()) {
        for (int i = 0; i < m_fieldDefs.Count(); ++i) {
            const TFieldDef &def = m_fieldDefs.Items(i);
            TField *field = hv::db::createField(def.DataType(), this);
            field->SetFieldName(def.Name());
            if (def.DataType() == ftString || def.DataType() == ftBytes
                || def.DataType() == ftVarBytes || def.DataType() == ftBCD
                || TField::IsBlobType(def.DataType()))
                field->SetSize(def.Size());
            field->SetRequired(def.Required() && def.DataType() != ftAutoInc);
            field->Bind(this, i + 1);
            m_fields.append(field);
            m_createdFields.append(field);
        }
        return;
    }
    for (TField *field : std::as_const(m_fields)) {
        const int i = m_fieldDefs.IndexOf(field->FieldName());
        // Given fields are matched to defs by name; a missing name throws, which makes SetActive
        // close the dataset again.
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        field->Bind(this, i + 1);
    }
}

void TDataSet::setState(TDataSetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    // Every change of state clears the modified flag.
    m_modified = false;
    DataEvent(deUpdateState);
}

// ---- positions

std::pair<int, int> TDataSet::CurrentRange()
{
    return {0, hv::db::RecordNumbering::ToEnd};
}

hv::db::RecordNumbering &TDataSet::records()
{
    // Rebuilt only after m_rangeValid was cleared. The filter applies only while Filtered is set
    // and a handler exists.
    if (!m_rangeValid && m_cursor) {
        const auto r = CurrentRange();
        m_records.reset(m_cursor.get(), r.first, r.second);
        if (m_filtered && OnFilterRecord)
            m_records.setFilter([this](int pos) { return accept(pos); });
        else
            m_records.setFilter({});
        m_rangeValid = true;
    }
    return m_records;
}

int TDataSet::RangeLow()
{
    return records().low();
}

int TDataSet::RangeEnd()
{
    return records().end();
}

bool TDataSet::InRange(int pos)
{
    return records().inRange(pos);
}

void TDataSet::FilterRecord::reset(int position, int fields)
{
    pos = position;
    // The buffer is reused between positions. It is rebuilt only when the last handler read the
    // whole record or the field count differs; otherwise only the fields read are cleared. If the
    // handler read fields 2 and 5, only those two are cleared.
    if (whole || values.size() != fields) {
        values = Record(fields);
        isRead.assign(size_t(fields), 0);
        read.clear();
        whole = false;
        return;
    }
    for (int i : read) {
        values[i].clear();
        isRead[size_t(i)] = 0;
    }
    read.clear();
}

// Asked by the record numbering while a filter is set.
bool TDataSet::accept(int pos)
{
    // A handler taken away without SetOnFilterRecord takes every record.
    if (!OnFilterRecord)
        return true;
    // A handler that makes the numbering ask about another position nests here: the inner call
    // gets its own buffer, and the outer one keeps m_filterScratch.
    FilterRecord nested;
    FilterRecord &record = m_filterRecord ? nested : m_filterScratch;
    record.reset(pos, m_fieldDefs.Count());
    FilterRecord *saved = m_filterRecord;
    const TDataSetState savedState = m_state;
    m_filterRecord = &record;
    // While the handler runs, field reads go to the filter record (see 1411), and the state shows
    // dsFilter; both are restored even if the handler throws.
    m_state = dsFilter;
    bool ok = true;
    try {
        OnFilterRecord(this, ok);
    } catch (...) {
        m_filterRecord = saved;
        m_state = savedState;
        throw;
    }
    m_filterRecord = saved;
    m_state = savedState;
    return ok;
}

void TDataSet::readCurrent()
{
    if (m_pos >= 0) {
        m_cursor->readRecord(m_pos, m_current);
        m_bookmark = m_cursor->bookmark(m_pos);
    } else {
        // No current record: a blank record with one empty value per field, and no bookmark.
        m_current = Record(m_fieldDefs.Count());
        m_bookmark.clear();
    }
}

void TDataSet::moveTo(int pos)
{
    m_pos = pos;
    readCurrent();
}

void TDataSet::resync()
{
    m_rangeValid = false;
    refind();
}

// Finds the current record again by its bookmark, or the record now at its place when
// it went (else the one before).
void TDataSet::refind()
{
    hv::db::RecordNumbering &shown = records();
    int p = m_bookmark.isEmpty() ? -1 : m_cursor->positionOf(m_bookmark);
    if (p < 0 || !shown.isShown(p)) {
        // Starts from the old position so a vanished record is replaced by the one now at its
        // place. If m_pos 7 went away, the first shown position at or after 7 is used, else the
        // last one before it; if neither exists, the dataset has no current record.
        const int from = std::max(m_pos, shown.low());
        p = shown.next(from, 1);
        if (p < 0)
            p = shown.next(from, -1);
    }
    moveTo(p);
    if (p < 0)
        m_bof = m_eof = true;
}

void TDataSet::refreshBeforeChange()
{
    const TBookmark mark = m_bookmark;
    // Nothing came in from other users, so positions and rows are unchanged.
    if (!m_cursor->refresh())
        return;
    resync();
    rowsChanged();
    // Another user's changes came in: the record the user had must still be there, or
    // the change would reach its neighbour.
    if (m_pos < 0 || mark.isEmpty() || m_cursor->positionOf(mark) != m_pos)
        throw EDBEngineError(hv::db::errRecordDeletedByOther);
}

void TDataSet::tellRowMoved(int before, int after, bool countAsExpected)
{
    // Rows are 1-based and 0 means not shown. If the cursor count moved other than by this change,
    // other rows changed too, so every row is reported.
    if (!countAsExpected) {
        rowsChanged();
        return;
    }
    // A record that stayed at row 3 gives deRecordUpdated 3; one that moved from row 3 to row 8
    // gives deRecordRemoved 3, then deRecordInserted 8.
    if (before > 0 && before == after) {
        DataEvent(deRecordUpdated, nullptr, after);
        return;
    }
    if (before > 0)
        DataEvent(deRecordRemoved, nullptr, before);
    if (after > 0)
        DataEvent(deRecordInserted, nullptr, after);
}

void TDataSet::First()
{
    CheckBrowseState("First");
    call(BeforeScroll);
    const int p = records().first();
    moveTo(p);
    m_bof = true;
    // Bof is always set; Eof only when no record is shown.
    m_eof = p < 0;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseState("Last");
    call(BeforeScroll);
    const int p = records().last();
    moveTo(p);
    m_eof = true;
    m_bof = p < 0;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseState("MoveBy");
    // At Eof or Bof nothing moves and no scroll events fire.
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    call(BeforeScroll);
    hv::db::RecordNumbering &shown = records();
    const int step = distance > 0 ? 1 : -1;
    int moved = 0;
    int p = m_pos;
    if (p < 0) {
        // No current record (an empty view): nothing to move over.
        m_bof = m_eof = true;
    } else if (!shown.filtering()) {
        // Computed in 64 bits and clamped to [low, INT_MAX] so a large distance cannot overflow.
        // From p 2 with low 0, a move of -5 lands on 0: it moved -2, so Bof is set.
        qint64 target = std::clamp<qint64>(qint64(p) + distance, shown.low(),
                                           std::numeric_limits<int>::max());
        // A cursor that streams its rows is read only as far as the move goes.
        if (step > 0 && !shown.inRange(int(target)))
            target = std::max(p, shown.last());
        moved = int(target - p);
        p = int(target);
    } else {
        while (moved != distance) {
            // With a filter, the move steps over shown records one at a time, each step asking
            // next() for the nearest one in the direction.
            const int q = shown.next(p + step, step);
            if (q < 0)
                break;
            p = q;
            moved += step;
        }
    }
    if (m_pos >= 0) {
        m_bof = false;
        m_eof = false;
        // A move shorter than asked means the range ended in that direction.
        if (moved != distance) {
            if (step > 0)
                m_eof = true;
            else
                m_bof = true;
        }
        if (p != m_pos)
            moveTo(p);
    }
    // Sent even when nothing moved, with the distance actually moved.
    DataEvent(deDataSetScroll, nullptr, moved);
    DoAfterScroll();
    return moved;
}

bool TDataSet::IsEmpty()
{
    CheckActive();
    // An insert counts as a record, even in an otherwise empty view.
    if (m_state == dsInsert)
        return false;
    return records().first() < 0;
}

int TDataSet::RecNo()
{
    CheckActive();
    if (m_pos < 0 || m_state == dsInsert)
        return -1;
    return records().recNoOf(m_pos);
}

void TDataSet::SetRecNo(int v)
{
    CheckBrowseState("RecNo");
    const int p = records().positionOf(v);
    if (p < 0 || p == m_pos)
        return;
    call(BeforeScroll);
    moveTo(p);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::RecordCount()
{
    CheckActive();
    return records().count();
}

// ---- rows

int TDataSet::RowCount()
{
    CheckActive();
    return records().count() + (m_state == dsInsert ? 1 : 0);
}

int TDataSet::RowCountUpTo(int limit)
{
    CheckActive();
    const int n = records().countUpTo(limit);
    // The virtual insert row counts when it lies within the counted rows or just after them, up to
    // the limit. With n 3 and the insert at row 4 this gives 4; with n 20, the insert at row 5 and
    // limit 20 it gives 20.
    if (m_state == dsInsert && m_insertRow <= n + 1)
        return std::min(limit, n + 1);
    return n;
}

bool TDataSet::RowCountKnown()
{
    CheckActive();
    return records().countKnown();
}

bool TDataSet::ReadRow(int row, Record &buffer)
{
    CheckActive();
    if (row < 1)
        return false;
    if (m_state == dsInsert) {
        Q_ASSERT(m_insertRow >= 1);
        if (row == m_insertRow) {
            buffer = m_buffer;
            return true;
        }
        // Rows after the virtual insert row belong to records one number lower: with the insert at
        // row 3, row 5 shows record 4.
        if (row > m_insertRow)
            --row;
    }
    const int pos = records().positionOf(row);
    if (pos < 0)
        return false;
    // The record being edited shows its edit buffer, not the stored values.
    if (m_state == dsEdit && pos == m_pos) {
        buffer = m_buffer;
        return true;
    }
    m_cursor->readRecord(pos, buffer);
    return true;
}

int TDataSet::CurrentRow()
{
    if (!Active())
        return 0;
    if (m_state == dsInsert)
        return m_insertRow;
    return m_pos < 0 ? 0 : records().recNoOf(m_pos);
}

// ---- bookmarks

TBookmark TDataSet::GetBookmark()
{
    CheckActive();
    return m_pos >= 0 ? m_bookmark : TBookmark();
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBrowseState("GotoBookmark");
    const int p = bookmark.isEmpty() ? -1 : m_cursor->positionOf(bookmark);
    if (p < 0)
        throw EDBEngineError(hv::db::errKeyOrRecordDeleted);
    call(BeforeScroll);
    moveTo(p);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark)
{
    return m_cursor && !bookmark.isEmpty() && m_cursor->positionOf(bookmark) >= 0;
}

int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    CheckActive();
    const int pa = m_cursor->positionOf(a), pb = m_cursor->positionOf(b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- editing

bool TDataSet::CanModify() const
{
    return true;
}

void TDataSet::beginEditing(TDataSetState newState, bool append)
{
    CheckBrowseState("Insert");
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    call(BeforeInsert);
    call(BeforeScroll);
    // -1 asks the cursor to append; otherwise the record goes before the current position.
    m_insertBefore = append ? -1 : m_pos;
    // The new record stands before the current one, or after the last.
    int row = append ? records().count() + 1 : (m_pos >= 0 ? records().recNoOf(m_pos) : 1);
    m_buffer = Record(m_fieldDefs.Count());
    for (int i = 0; i < m_fieldDefs.Count(); ++i)
        m_buffer[i] = m_fieldDefs.Items(i).DefaultValue();
    if (append && m_pos >= 0) {
        m_eof = true;
        m_bof = false;
    }
    m_insertRow = std::max(row, 1);
    // Links see the state change, then the new row, then the whole-set change.
    setState(newState);
    DataEvent(deRecordInserted, nullptr, m_insertRow);
    DoOnNewRecord();
    // Values set by OnNewRecord do not count as a modification, so CheckBrowseMode cancels an
    // untouched new record.
    m_modified = false;
    DataEvent(deDataSetChange);
    call(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Append()
{
    beginEditing(dsInsert, true);
}

void TDataSet::Insert()
{
    beginEditing(dsInsert, false);
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // Editing an empty dataset starts an append instead.
    if (IsEmpty()) {
        Append();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    call(BeforeEdit);
    // Another user may have changed the table since the record was read.
    refreshBeforeChange();
    if (m_pos < 0)
        throw EDBEngineError(hv::db::errRecordDeletedByOther);
    // The record is locked before it is read, so the buffer holds the values under the lock. A
    // failed read releases the lock.
    m_cursor->lockRecord(m_pos);
    m_locked = true;
    try {
        m_cursor->readRecord(m_pos, m_current);
    } catch (...) {
        m_cursor->unlockRecord(m_pos);
        m_locked = false;
        throw;
    }
    m_buffer = m_current;
    setState(dsEdit);
    DataEvent(deRecordChange);
    call(AfterEdit);
}

void TDataSet::checkRequired()
{
    for (TField *field : std::as_const(m_fields)) {
        // Only bound fields (FieldNo above 0) are checked; auto-increment fields may stay empty.
        // The field gets focus before the error is thrown.
        if (field->Required() && field->DataType() != ftAutoInc && field->FieldNo() > 0
            && isNullValue(m_buffer.value(field->FieldNo() - 1))) {
            field->FocusControl();
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(field->DisplayName()));
        }
    }
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // Links first write pending control values into the buffer.
    UpdateRecord();
    DataEvent(deCheckBrowseMode);
    call(BeforePost);
    checkRequired();
    const bool inserting = m_state == dsInsert;
    // The row and cursor count are taken before the write so tellRowMoved can compare before and
    // after.
    const int rowBefore = inserting ? m_insertRow : records().recNoOf(m_pos);
    const int countBefore = m_cursor->recordCount();
    int pos;
    if (!inserting) {
        pos = m_cursor->updateRecord(m_pos, m_buffer);
        m_cursor->unlockRecord(pos);
        m_locked = false;
    } else {
        pos = m_cursor->insertRecord(m_buffer, m_insertBefore);
    }
    m_pos = pos;
    readCurrent();
    // resync finds the written record by the bookmark readCurrent just took. If the range or
    // filter no longer takes it, refind lands elsewhere, m_pos differs from pos, and the row is
    // reported as removed.
    resync();
    // Out of the range or refused by the filter now, the record is not among the rows.
    const bool shown = m_pos >= 0 && m_pos == pos;
    m_bof = m_eof = false;
    if (m_pos < 0)
        m_bof = m_eof = true;
    m_buffer.clear();
    m_insertRow = 0;
    setState(dsBrowse);
    tellRowMoved(rowBefore, shown ? records().recNoOf(pos) : 0,
                 m_cursor->recordCount() == countBefore + (inserting ? 1 : 0));
    DataEvent(deDataSetChange);
    call(AfterPost);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    call(BeforeCancel);
    const bool wasInsert = m_state == dsInsert;
    // Taken before the state changes, because recNoOf and m_insertRow would no longer give the row
    // afterwards.
    const int row = wasInsert ? m_insertRow : records().recNoOf(m_pos);
    const bool wasModified = m_modified;
    if (m_locked && m_pos >= 0)
        m_cursor->unlockRecord(m_pos);
    m_locked = false;
    m_buffer.clear();
    m_insertRow = 0;
    setState(dsBrowse);
    if (wasInsert) {
        // A cancelled insert drops its virtual row, and the record that was current is found
        // again.
        refind();
        m_bof = m_pos < 0;
        m_eof = m_pos < 0;
        DataEvent(deRecordRemoved, nullptr, row);
    } else if (m_pos >= 0) {
        // Re-reading discards edits; links hear of the row only if a field was set.
        readCurrent();
        if (wasModified && row > 0)
            DataEvent(deRecordUpdated, nullptr, row);
    }
    DataEvent(deDataSetChange);
    call(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        // Deleting during an insert only drops the new record.
        Cancel();
        return;
    }
    if (m_pos < 0 || IsEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    DataEvent(deCheckBrowseMode);
    call(BeforeDelete);
    call(BeforeScroll);
    // Other users' changes are fetched first so the delete reaches the record the user saw.
    refreshBeforeChange();
    const int row = records().recNoOf(m_pos);
    const int countBefore = m_cursor->recordCount();
    m_cursor->deleteRecord(m_pos);
    m_locked = false;
    m_buffer.clear();
    m_bookmark.clear();
    resync();
    m_bof = m_eof = false;
    if (m_pos < 0)
        m_bof = m_eof = true;
    setState(dsBrowse);
    // The count should drop by exactly one; otherwise every row is reported as changed.
    tellRowMoved(row, 0, m_cursor->recordCount() == countBefore - 1);
    DataEvent(deDataSetChange);
    call(AfterDelete);
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseState("Refresh");
    call(BeforeRefresh);
    m_cursor->refresh();
    // Also without other users' changes: a filter's criteria may have changed.
    resync();
    m_bof = m_eof = m_pos < 0;
    rowsChanged();
    DataEvent(deDataSetChange);
    call(AfterRefresh);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (m_state == dsEdit || m_state == dsInsert) {
        // Pending control values are written first; a record with no change is cancelled rather
        // than posted.
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    DataEvent(deUpdateRecord);
}

void TDataSet::AppendRecord(const QVariantList &values)
{
    Append();
    // Values go to fields in field order; extra values are ignored, and fields without a value
    // keep their defaults.
    for (int i = 0; i < values.size() && i < m_fields.size(); ++i)
        m_fields.at(i)->SetValue(values.at(i));
    Post();
}

void TDataSet::InsertRecord(const QVariantList &values)
{
    Insert();
    for (int i = 0; i < values.size() && i < m_fields.size(); ++i)
        m_fields.at(i)->SetValue(values.at(i));
    Post();
}

// ---- locate

QList<int> TDataSet::fieldIndexes(const QString &names) const
{
    QList<int> out;
    for (const QString &name : hv::db::splitFieldNames(names))
        out.append(FieldByName(name)->FieldNo() - 1);
    return out;
}

static Record keyValuesOf(const QVariant &keyValues, int count)
{
    Record values;
    // A list gives one value per key field; any other value is a single key. Two key fields with a
    // one-item list throw.
    if (keyValues.typeId() == QMetaType::QVariantList || keyValues.typeId() == QMetaType::QStringList) {
        for (const QVariant &v : keyValues.toList())
            values.append(v);
    } else {
        values.append(keyValues);
    }
    if (values.size() != count)
        throw EDatabaseError(QStringLiteral("Locate needs one value for each of its %1 fields").arg(count));
    return values;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckBrowseState("Locate");
    const QList<int> fields = fieldIndexes(keyFields);
    const Record values = keyValuesOf(keyValues, int(fields.size()));
    hv::db::RecordNumbering &shown = records();
    // end() reads a streaming cursor to its end.
    const int high = shown.end();
    int p = m_cursor->locate(fields, values, options, shown.low(), high);
    // Matches the filter refuses are skipped by searching again from the next position.
    while (p >= 0 && !shown.isShown(p))
        p = m_cursor->locate(fields, values, options, p + 1, high);
    if (p < 0)
        return false;
    call(BeforeScroll);
    moveTo(p);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    CheckActive();
    const QList<int> fields = fieldIndexes(keyFields);
    const Record values = keyValuesOf(keyValues, int(fields.size()));
    const QList<int> results = fieldIndexes(resultFields);
    hv::db::RecordNumbering &shown = records();
    const int high = shown.end();
    int p = m_cursor->locate(fields, values, {}, shown.low(), high);
    while (p >= 0 && !shown.isShown(p))
        p = m_cursor->locate(fields, values, {}, p + 1, high);
    if (p < 0)
        return QVariant();
    Record row;
    m_cursor->readRecord(p, row);
    // One result field gives its value; several give a list in the order named.
    if (results.size() == 1)
        return row.value(results.first());
    QVariantList out;
    for (int i : results)
        out.append(row.value(i));
    return out;
}

// ---- fields

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return field;
}

TField *TDataSet::FieldByNumber(int fieldNo) const
{
    for (TField *field : m_fields) {
        if (field->FieldNo() == fieldNo)
            return field;
    }
    return nullptr;
}

void TDataSet::GetFieldNames(QStringList &list) const
{
    list.clear();
    if (!m_fields.isEmpty()) {
        for (TField *field : m_fields)
            list.append(field->FieldName());
        return;
    }
    for (int i = 0; i < m_fieldDefs.Count(); ++i)
        list.append(m_fieldDefs.Items(i).Name());
}

QVariant TDataSet::FieldValues(const QString &name) const
{
    return FieldByName(name)->Value();
}

void TDataSet::SetFieldValues(const QString &name, const QVariant &value)
{
    FieldByName(name)->SetValue(value);
}

QVariant TDataSet::filterValue(int index) const
{
    FilterRecord &record = *m_filterRecord;
    // An index outside the record gives an invalid value.
    if (index < 0 || index >= record.values.size())
        return QVariant();
    if (record.whole || record.isRead[size_t(index)])
        return record.values.at(index);
    // A single value is read when the cursor can supply it alone; otherwise the whole row is read
    // once, and later reads for this position take values from it.
    if (!m_cursor->readValue(record.pos, index, record.values[index])) {
        m_cursor->readRecord(record.pos, record.values);
        record.whole = true;
        return record.values.value(index);
    }
    record.isRead[size_t(index)] = 1;
    record.read.push_back(index);
    return record.values.at(index);
}

QVariant TDataSet::FieldValue(int index) const
{
    // Inside a filter handler, fields read the position being asked about, not the current record.
    if (m_filterRecord)
        return filterValue(index);
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer.value(index);
    return m_current.value(index);
}

QVariant TDataSet::OldFieldValue(int index) const
{
    if (m_state == dsInsert)
        return QVariant();
    return m_current.value(index);
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // An auto-increment field may still be set while inserting.
    if (field->ReadOnly() && !(m_state == dsInsert && field->DataType() == ftAutoInc))
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    const int index = field->FieldNo() - 1;
    if (index < 0 || index >= m_buffer.size())
        throw EDatabaseError(QStringLiteral("Field '%1' is not bound to the dataset").arg(field->FieldName()));
    const QVariant old = m_buffer.at(index);
    m_buffer[index] = value;
    if (field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            // A value the validator rejects is taken back before the exception passes on.
            m_buffer[index] = old;
            throw;
        }
    }
    m_modified = true;
    DataEvent(deFieldChange, field);
    if (field->OnChange)
        field->OnChange(field);
}

void TDataSet::AddField(TField *field)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (!m_fields.contains(field))
        m_fields.append(field);
}

void TDataSet::RemoveField(TField *field)
{
    m_fields.removeAll(field);
    m_createdFields.removeAll(field);
}

// ---- controls and notification

void TDataSet::DisableControls()
{
    // Calls nest; only the first one records the state and resets the event to replay.
    if (m_disableCount++ == 0) {
        m_disabledState = m_state;
        m_enableEvent = deDataSetChange;
        m_rowsChangedWhileDisabled = false;
    }
}

void TDataSet::EnableControls()
{
    // Only the last matching call releases the events.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    // Replays are ordered: first the state change, then a report that all rows changed, then one
    // final event. That final event is deLayoutChange if the layout changed or the dataset closed
    // meanwhile, else deDataSetChange.
    if (m_disabledState != m_state)
        DataEvent(deUpdateState);
    if (m_disabledState != dsInactive && m_state != dsInactive) {
        // Row by row, the changes made meanwhile went untold: all rows may differ.
        if (m_rowsChangedWhileDisabled)
            rowsChanged();
        DataEvent(m_enableEvent);
    }
    m_rowsChangedWhileDisabled = false;
}

void TDataSet::DataEvent(TDataEvent event, TField *field, int info)
{
    if (m_disableCount > 0) {
        if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange)
            m_enableEvent = deLayoutChange;
        // Relies on the row events deRecordInserted through deRecordsChanged lying next to each
        // other in TDataEvent.
        if (event >= deRecordInserted && event <= deRecordsChanged)
            m_rowsChangedWhileDisabled = true;
        return;
    }
    // Copied so a source may detach while receiving an event.
    const auto sources = m_dataSources;
    for (TDataSource *source : sources)
        source->DataEvent(event, field, info);
}

void TDataSet::AddDataSource(TDataSource *source)
{
    if (!m_dataSources.contains(source))
        m_dataSources.append(source);
}

void TDataSet::RemoveDataSource(TDataSource *source)
{
    m_dataSources.removeAll(source);
}

void TDataSet::SetFiltered(bool v)
{
    if (v == m_filtered)
        return;
    m_filtered = v;
    // Rebuilds the numbering and, when open, moves to the first record.
    ResetToFirst();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    OnFilterRecord = std::move(handler);
    if (m_filtered)
        ResetToFirst();
}

void TDataSet::FlushBuffers()
{
    CheckActive();
    m_cursor->flush();
}

void TDataSet::UpdateCursorPos()
{
    CheckActive();
    if (m_state != dsBrowse)
        return;
    // Only when the cursor reports new data are positions and rows rebuilt.
    if (m_cursor->refresh()) {
        resync();
        rowsChanged();
    }
}

void TDataSet::ResetToFirst()
{
    // Cleared even while closed, so the next open builds a fresh numbering.
    m_rangeValid = false;
    if (!Active())
        return;
    First();
    rowsChanged();
}

void TDataSet::ResyncAfterReorder()
{
    if (!Active())
        return;
    resync();
    m_bof = m_eof = m_pos < 0;
    rowsChanged();
    DataEvent(deDataSetChange);
}

void TDataSet::GotoPosition(int pos)
{
    CheckBrowseState("Goto");
    // Any position in the range is accepted, whatever the filter says.
    if (!records().inRange(pos))
        throw EDBEngineError(hv::db::errNoCurrentRecord);
    call(BeforeScroll);
    moveTo(pos);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}
