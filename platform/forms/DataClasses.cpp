// The database engine's components, data modules and data-aware controls as classes of
// the form reader. The engine knows nothing of the reader; its classes are components
// (platform/component) and are registered here, with their events and the names of the
// engine's enumerations, so that designs write "TableType = ttParadox".

#include "platform/component/DataModule.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TMemoryTable.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/DBCtrls.h"

namespace hv::forms {

// Registers the engine's enumeration names, component classes and their events with the form
// reader. The static flag makes every call after the first return at once, so nothing is
// registered twice.
void RegisterDataClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    // Names and values are given as two lists in the same order; a new member of an enumeration
    // must be added to both at the same position.
    RegisterEnumNames<TDataSetState>({"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey",
                                      "dsCalcFields", "dsFilter"},
                                     {dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey,
                                      dsCalcFields, dsFilter});
    RegisterEnumNames<TFieldType>({"ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord",
                                   "ftBoolean", "ftFloat", "ftCurrency", "ftBCD", "ftDate",
                                   "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc",
                                   "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle",
                                   "ftDBaseOle", "ftTypedBinary"},
                                  {ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean,
                                   ftFloat, ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes,
                                   ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
                                   ftParadoxOle, ftDBaseOle, ftTypedBinary});
    RegisterEnumNames<TUpdateMode>({"upWhereAll", "upWhereChanged", "upWhereKeyOnly"},
                                   {upWhereAll, upWhereChanged, upWhereKeyOnly});
    RegisterEnumNames<TTableType>({"ttDefault", "ttParadox", "ttDBase", "ttASCII"},
                                  {ttDefault, ttParadox, ttDBase, ttASCII});
    RegisterEnumNames<TTransIsolation>({"tiDirtyRead", "tiReadCommitted", "tiRepeatableRead"},
                                       {tiDirtyRead, tiReadCommitted, tiRepeatableRead});

    // Each event is registered under the name designs use, bound to the member that receives the
    // handler.
    RegisterClass<TDataModule>(QStringLiteral("TDataModule"));
    RegisterEvent(QStringLiteral("OnCreate"), &TDataModule::OnCreate);
    RegisterEvent(QStringLiteral("OnDestroy"), &TDataModule::OnDestroy);

    RegisterClass<TSession>(QStringLiteral("TSession"));
    RegisterEvent(QStringLiteral("OnPassword"), &TSession::OnPassword);

    RegisterClass<TDatabase>(QStringLiteral("TDatabase"));
    RegisterEvent(QStringLiteral("OnLogin"), &TDatabase::OnLogin);

    // Every dataset has the same events; they are the dataset base class's.
    const std::pair<const char *, TDataSetNotifyEvent TDataSet::*> dataSetEvents[] = {
        {"BeforeOpen", &TDataSet::BeforeOpen},     {"AfterOpen", &TDataSet::AfterOpen},
        {"BeforeClose", &TDataSet::BeforeClose},   {"AfterClose", &TDataSet::AfterClose},
        {"BeforeInsert", &TDataSet::BeforeInsert}, {"AfterInsert", &TDataSet::AfterInsert},
        {"BeforeEdit", &TDataSet::BeforeEdit},     {"AfterEdit", &TDataSet::AfterEdit},
        {"BeforePost", &TDataSet::BeforePost},     {"AfterPost", &TDataSet::AfterPost},
        {"BeforeCancel", &TDataSet::BeforeCancel}, {"AfterCancel", &TDataSet::AfterCancel},
        {"BeforeDelete", &TDataSet::BeforeDelete}, {"AfterDelete", &TDataSet::AfterDelete},
        {"BeforeScroll", &TDataSet::BeforeScroll}, {"AfterScroll", &TDataSet::AfterScroll},
        {"BeforeRefresh", &TDataSet::BeforeRefresh}, {"AfterRefresh", &TDataSet::AfterRefresh},
        {"OnNewRecord", &TDataSet::OnNewRecord},
    };
    // The table's names are plain ASCII, so fromLatin1 converts them exactly; each pair registers
    // one event on the dataset base class.
    for (const auto &[name, member] : dataSetEvents)
        RegisterEvent(QString::fromLatin1(name), member);
    RegisterEvent(QStringLiteral("OnFilterRecord"), &TDataSet::OnFilterRecord);

    // These three dataset classes get no events of their own here.
    RegisterClass<TTable>(QStringLiteral("TTable"));
    RegisterClass<TMemoryTable>(QStringLiteral("TMemoryTable"));
    RegisterClass<TQuery>(QStringLiteral("TQuery"));

    // The data source has three events registered; the data-aware edit registered below has none
    // in this function.
    RegisterClass<TDataSource>(QStringLiteral("TDataSource"));
    RegisterEvent(QStringLiteral("OnStateChange"), &TDataSource::OnStateChange);
    RegisterEvent(QStringLiteral("OnDataChange"), &TDataSource::OnDataChange);
    RegisterEvent(QStringLiteral("OnUpdateData"), &TDataSource::OnUpdateData);

    RegisterClass<TDBEdit>(QStringLiteral("TDBEdit"));
}

} // namespace hv::forms
