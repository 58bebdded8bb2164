/*
 * Swaps the ORD value of the current record with that of its prior or next record. The cursor
 * visits the neighbour to take its bookmark and value, returns, and then writes both values
 * through setOrder inside one transaction.
 */
#include "library/kwdbctrls/RecordOrder.h"

#include "library/kwdbctrls/DataServices.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"

TOrderSwap SwapRecordOrder(TDataSet *DataSet, int Direction)
{
    Q_ASSERT(DataSet && (Direction == 0 || Direction == 1));
    TField *order = DataSet->FindField(QStringLiteral("ORD"));
    if (!order)
        return osNone;

    // Stepping to the neighbour first also tests for the edge: on the first record, Prior leaves
    // Bof set.
    const bool up = Direction == 0;
    if (up)
        DataSet->Prior();
    else
        DataSet->Next();
    if (up ? DataSet->Bof() : DataSet->Eof())
        return osNone; // nothing beyond the first record, or the last
    TBookmark neighbour = DataSet->GetBookmark();
    const QVariant neighbourOrder = order->Value();
    if (up)
        DataSet->Next();
    else
        DataSet->Prior();
    TBookmark moved = DataSet->GetBookmark();
    const QVariant movedOrder = order->Value();

    TDatabase *database = DataSet->Database();
    const auto setOrder = [&](const TBookmark &record, const QVariant &value) {
        DataSet->GotoBookmark(record);
        // A record still held after all attempts raises an engine error, so the catch undoes the
        // first post.
        if (!LockForEdit({DataSet}, {u'E'}, kSwapRecordOrderLockAttempts))
            throw EDBEngineError(hv::db::errRecordLocked);
        order->SetValue(value);
        DataSet->Post();
    };
    TOrderSwap result = osFailed;
    try {
        // A transaction is started only when none is running; one already running is committed
        // here too.
        if (database && !database->InTransaction())
            database->StartTransaction();
        setOrder(neighbour, movedOrder);
        setOrder(moved, neighbourOrder);
        if (database && database->InTransaction())
            database->Commit();
        FlushToDisk({DataSet});
        result = osSwapped;
    } catch (...) {
        // The pending edit is cancelled before the rollback, and then the cursor returns to the
        // moved record if its bookmark is still valid.
        try {
            if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
                DataSet->Cancel();
            if (database && database->InTransaction())
                database->Rollback();
            if (DataSet->BookmarkValid(moved))
                DataSet->GotoBookmark(moved);
        } catch (...) {
            // The order stays as it was; where the cursor ends up is all that is lost.
        }
    }
    // Both bookmarks are freed on every path past the edge test.
    DataSet->FreeBookmark(neighbour);
    DataSet->FreeBookmark(moved);
    return result;
}
