#pragma once
// Enumerations and small value types of the database layer, kept under the names
// the class library uses (dsBrowse, ftString, loPartialKey ...).

#include <QFlags>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

// In the class library's order, so that stored numbers keep their meaning.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TIndexOption {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16,
    ixNonMaintained = 32
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };
enum TTableType { ttDefault, ttParadox, ttDBase, ttASCII };
enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// What a data source tells its data links. The last four speak of the rows a grid or an
// export reads with TDataSet::ReadRow (the event's info is the row, 1-based): a record
// now stands at that row and the rows from there on moved down by one; the record at
// that row went and the rows after it moved up; the record at that row changed its
// values; any row may have changed (the dataset was refreshed, filtered, ranged or
// reordered).
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, deFocusControl,
    deRecordInserted, deRecordRemoved, deRecordUpdated, deRecordsChanged
};

// Published properties of these types are written and read by name (TableType =
// ttParadox); the form layer registers the names.
Q_DECLARE_METATYPE(TDataSetState)
Q_DECLARE_METATYPE(TFieldType)
Q_DECLARE_METATYPE(TUpdateMode)
Q_DECLARE_METATYPE(TTableType)
Q_DECLARE_METATYPE(TTransIsolation)

// cmPersistent: aliases of the configuration file; cmSession: aliases that live only in
// the session and are never saved.
enum TConfigModeFlag { cmPersistent = 1, cmSession = 2, cmAll = cmPersistent | cmSession };
Q_DECLARE_FLAGS(TConfigMode, TConfigModeFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TConfigMode)

// One field of a table's structure as a driver reports it or as a table is created with.
class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(const QString &name, TFieldType type, int size = 0, bool required = false)
        : m_name(name), m_type(type), m_size(size), m_required(required) {}

    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    TFieldType DataType() const { return m_type; }
    void SetDataType(TFieldType v) { m_type = v; }
    // Characters of a string field, bytes of a bytes field, bytes kept in the record for
    // memo and graphic fields (0 = all in the blob file), decimals of a BCD field.
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    // Digits of a BCD field.
    int Precision() const { return m_precision; }
    void SetPrecision(int v) { m_precision = v; }
    // 1-based position in the record.
    int FieldNo() const { return m_fieldNo; }
    void SetFieldNo(int v) { m_fieldNo = v; }
    // Value a new record starts with (the table's validity checks); null for none.
    QVariant DefaultValue() const { return m_default; }
    void SetDefaultValue(const QVariant &v) { m_default = v; }

    bool operator==(const TFieldDef &o) const = default;

private:
    QString m_name;
    TFieldType m_type = ftUnknown;
    int m_size = 0;
    bool m_required = false;
    int m_precision = 0;
    int m_fieldNo = 0;
    QVariant m_default;
};

class TFieldDefs {
public:
    int Count() const { return int(m_items.size()); }
    const TFieldDef &Items(int i) const { return m_items.at(i); }
    TFieldDef &Items(int i) { return m_items[i]; }
    void Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    void Add(const TFieldDef &def);
    void Clear() { m_items.clear(); }
    // Case-insensitive; -1 when there is none.
    int IndexOf(const QString &name) const;
    const TFieldDef *Find(const QString &name) const;
    const QList<TFieldDef> &List() const { return m_items; }
    bool operator==(const TFieldDefs &o) const = default;

private:
    QList<TFieldDef> m_items;
};

class TIndexDef {
public:
    TIndexDef() = default;
    TIndexDef(const QString &name, const QString &fields, TIndexOptions options = {})
        : m_name(name), m_fields(fields), m_options(options) {}

    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    // Field names separated by ";".
    QString Fields() const { return m_fields; }
    void SetFields(const QString &v) { m_fields = v; }
    QStringList FieldList() const;
    TIndexOptions Options() const { return m_options; }
    void SetOptions(TIndexOptions v) { m_options = v; }
    bool operator==(const TIndexDef &o) const = default;

private:
    QString m_name;
    QString m_fields;
    TIndexOptions m_options;
};

class TIndexDefs {
public:
    int Count() const { return int(m_items.size()); }
    const TIndexDef &Items(int i) const { return m_items.at(i); }
    void Add(const QString &name, const QString &fields, TIndexOptions options = {});
    void Add(const TIndexDef &def) { m_items.append(def); }
    void Clear() { m_items.clear(); }
    int IndexOf(const QString &name) const;
    const TIndexDef *Find(const QString &name) const;
    // The first index whose leading fields are `fields` (case-insensitive names), or null.
    const TIndexDef *GetIndexForFields(const QString &fields, bool caseInsensitive = false) const;
    const TIndexDef *Primary() const;
    const QList<TIndexDef> &List() const { return m_items; }

private:
    QList<TIndexDef> m_items;
};

namespace hv::db {
// A field's alignment is a value of the controls' TAlignment (taLeftJustify 0,
// taRightJustify 1, taCenter 2, declared by the forms layer); the engine does not depend
// on the forms layer and keeps the number.
enum FieldAlignment : int { alignLeftJustify = 0, alignRightJustify = 1, alignCenter = 2 };

// "A;B; C" -> {"A","B","C"}; empty parts dropped.
QStringList splitFieldNames(const QString &fields);
}
