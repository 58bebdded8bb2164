#pragma once
// Parameters of a query (:name in the SQL text).

#include "platform/dbengine/DbTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class TParam {
public:
    explicit TParam(const QString &name = {}) : m_name(name) {}

    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    // ftUnknown until a value is set through a typed setter or SetDataType.
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType v) { m_dataType = v; }
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant &v);
    bool IsNull() const { return m_value.isNull(); }
    void Clear() { m_value = QVariant(); }

    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString &v) { set(ftString, v); }
    int AsInteger() const { return m_value.toInt(); }
    void SetAsInteger(int v) { set(ftInteger, v); }
    void SetAsSmallInt(int v) { set(ftSmallint, v); }
    double AsFloat() const { return m_value.toDouble(); }
    void SetAsFloat(double v) { set(ftFloat, v); }
    void SetAsCurrency(double v) { set(ftCurrency, v); }
    bool AsBoolean() const { return m_value.toBool(); }
    void SetAsBoolean(bool v) { set(ftBoolean, v); }
    QDateTime AsDateTime() const { return m_value.toDateTime(); }
    void SetAsDateTime(const QDateTime &v) { set(ftDateTime, v); }
    void SetAsDate(const QDate &v) { set(ftDate, v); }
    void SetAsTime(const QTime &v) { set(ftTime, v); }
    void SetAsMemo(const QString &v) { set(ftMemo, v); }
    void SetAsBlob(const QByteArray &v) { set(ftBlob, v); }

private:
    void set(TFieldType type, const QVariant &v) { m_dataType = type; m_value = v; }
    QString m_name;
    TFieldType m_dataType = ftUnknown;
    QVariant m_value;
};

class TParams {
public:
    int Count() const { return int(m_items.size()); }
    TParam *Items(int i) const { return m_items.at(i).get(); }
    TParam *FindParam(const QString &name) const;
    // EDatabaseError "Parameter 'X' not found" when there is none.
    TParam *ParamByName(const QString &name) const;
    TParam *CreateParam(const QString &name);
    void Clear() { m_items.clear(); }
    // Re-reads the names of `sql` (each name once, in order of first appearance),
    // keeping existing parameters of names that stay.
    void ParseSQL(const QString &sql);

private:
    QList<std::shared_ptr<TParam>> m_items;
};

namespace hv::db {
// The :name parameters of an SQL text in order of appearance (repeats included).
// Quoted text, quoted names, comments and "::" are skipped.
QStringList sqlParamNames(const QString &sql);
}
