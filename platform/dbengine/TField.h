#pragma once
// A field of a dataset: one column of the current record, with its type, size, display
// label, alignment, null state, its value as text, number, date or variant, and its
// display text (through OnGetText when installed; the library's date texts hook here).
// The typed fields (TStringField, TIntegerField ...) are in Fields.h.

#include "platform/dbengine/DbTypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class TDataSet;

class TField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Index READ Index)

public:
    explicit TField(QObject *owner = nullptr);
    ~TField() override;

    TFieldType DataType() const { return m_dataType; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }
    // The field name until a label is set.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &v) { m_displayLabel = v; }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int v) { m_displayWidth = v; }
    // A TAlignment value (see hv::db::FieldAlignment); numbers are right-justified.
    int Alignment() const { return m_alignment; }
    void SetAlignment(int v);
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    // Position among the dataset's fields (0-based) and in the record (1-based).
    int Index() const;
    int FieldNo() const { return m_fieldNo; }

    TDataSet *DataSet() const { return m_dataSet; }
    // A field created on a form joins its dataset's fields; the dataset binds it to the
    // column of the same name when it opens.
    void SetDataSet(TDataSet *dataSet);

    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    QVariant Value() const;
    void SetValue(const QVariant &v);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant &v) { SetValue(v); }
    // The value before the current edit.
    QVariant OldValue() const;

    virtual QString AsString() const;
    virtual void SetAsString(const QString &v);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int v);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double v);
    virtual QDateTime AsDateTime() const;
    virtual void SetAsDateTime(const QDateTime &v);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool v);

    // The text shown in browsing controls and grids.
    QString DisplayText() const { return textOf(true); }
    // The text for editing; SetText goes through OnSetText when it is installed.
    QString Text() const { return textOf(false); }
    void SetText(const QString &v);

    // The same texts for a value that is not the current record's (a row a grid or an
    // export read with TDataSet::ReadRow), OnGetText included: while OnGetText runs for
    // it, this field's Value() is that value (the other fields keep the current record).
    QString DisplayTextOf(const QVariant &value) const { return textOfValue(value, true); }
    QString TextOf(const QVariant &value) const { return textOfValue(value, false); }
    // This field's value in a row read with TDataSet::ReadRow.
    QVariant ValueIn(const QVector<QVariant> &row) const;

    std::function<void(TField *Sender, QString &Text, bool DisplayText)> OnGetText;
    std::function<void(TField *Sender, const QString &Text)> OnSetText;
    std::function<void(TField *Sender)> OnChange;
    std::function<void(TField *Sender)> OnValidate;

    static bool IsBlobType(TFieldType type);
    // The date of a time-only value (day 0 of the engine's date-time numbers).
    static QDate ZeroDate() { return QDate(1899, 12, 30); }
    bool IsBlob() const { return IsBlobType(m_dataType); }
    bool CanModify() const;
    // Gives the focus to the first control linked to this field.
    void FocusControl();

    // For the dataset layer.
    void Bind(TDataSet *dataSet, int fieldNo);
    void SetDataTypeInternal(TFieldType type) { m_dataType = type; }
    // The text of a value as this field shows it, without OnGetText.
    virtual QString FormatValue(const QVariant &value, bool displayText) const;
    // The value stored for an assignment (type conversion, size cut).
    virtual QVariant ConvertValue(const QVariant &value) const;

protected:
    explicit TField(TFieldType type, QObject *owner);
    QString textOf(bool displayText) const;
    QString textOfValue(const QVariant &value, bool displayText) const;
    [[noreturn]] void conversionError(const char *to) const;

    TFieldType m_dataType = ftUnknown;
    QString m_fieldName;
    QString m_displayLabel;
    int m_displayWidth = -1;
    int m_alignment = hv::db::alignLeftJustify;
    int m_size = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    int m_fieldNo = 0;
    TDataSet *m_dataSet = nullptr;
    // The value OnGetText sees through Value() while TextOf/DisplayTextOf run.
    mutable const QVariant *m_textValue = nullptr;
};
