/*
 * Implements the untyped base of dataset fields: values are read and written through the bound
 * dataset by 1-based column number. The As... readers convert the variant, mapping null to 0,
 * false, an empty string or an invalid date. Text goes through OnGetText and OnSetText when
 * installed, otherwise through the virtual FormatValue and ConvertValue that typed fields
 * override. TextOf and DisplayTextOf point m_textValue at a foreign value for a while, so that
 * Value() returns it while OnGetText runs.
 */
#include "platform/dbengine/TField.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TDataSet.h"

#include <cmath>

static bool isNullValue(const QVariant &v)
{
    // An invalid variant and a typed null are both null.
    return !v.isValid() || v.isNull();
}

TField::TField(QObject *owner) : QObject(owner) {}

TField::TField(TFieldType type, QObject *owner) : QObject(owner), m_dataType(type) {}

TField::~TField()
{
    if (m_dataSet)
        m_dataSet->RemoveField(this);
}

int TField::DisplayWidth() const
{
    // -1, the default, means no width was set; the width then follows the type, e.g. a string
    // field of Size 30 gets 30.
    if (m_displayWidth >= 0)
        return m_displayWidth;
    switch (m_dataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes: return m_size;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: return 19;
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return 15;
    default: return 10;
    }
}

void TField::SetAlignment(int v)
{
    if (v == m_alignment)
        return;
    m_alignment = v;
    // Layout changes reach controls only while the dataset is open.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(deLayoutChange);
}

void TField::SetVisible(bool v)
{
    if (v == m_visible)
        return;
    m_visible = v;
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(deLayoutChange);
}

int TField::Index() const
{
    // Linear search; -1 when unbound or not in the dataset's list.
    if (!m_dataSet)
        return -1;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        if (m_dataSet->Fields(i) == this)
            return i;
    }
    return -1;
}

void TField::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveField(this);
    // m_dataSet stays null while AddField runs and takes the new dataset only afterwards.
    m_dataSet = nullptr;
    if (dataSet)
        dataSet->AddField(this);
    m_dataSet = dataSet;
}

void TField::Bind(TDataSet *dataSet, int fieldNo)
{
    // Only records the binding; unlike SetDataSet it does not touch the dataset's field list.
    m_dataSet = dataSet;
    m_fieldNo = fieldNo;
}

bool TField::IsNull() const
{
    return isNullValue(Value());
}

QVariant TField::Value() const
{
    // During TextOf and DisplayTextOf the borrowed value wins over the record.
    if (m_textValue)
        return *m_textValue;
    // Number 0 means unbound; field number 3 reads dataset slot 2.
    if (!m_dataSet || m_fieldNo <= 0)
        return QVariant();
    return m_dataSet->FieldValue(m_fieldNo - 1);
}

QVariant TField::OldValue() const
{
    if (!m_dataSet || m_fieldNo <= 0)
        return QVariant();
    return m_dataSet->OldFieldValue(m_fieldNo - 1);
}

void TField::SetValue(const QVariant &v)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    // A null is stored as an invalid variant without going through ConvertValue.
    m_dataSet->SetFieldValue(this, isNullValue(v) ? QVariant() : ConvertValue(v));
}

bool TField::CanModify() const
{
    return !m_readOnly && m_dataSet && m_dataSet->CanModify();
}

void TField::FocusControl()
{
    if (m_dataSet)
        m_dataSet->DataEvent(deFocusControl, this);
}

void TField::conversionError(const char *to) const
{
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type %2")
                             .arg(m_fieldName, QLatin1String(to)));
}

QString TField::AsString() const
{
    return FormatValue(Value(), false);
}

void TField::SetAsString(const QString &v)
{
    // An empty text clears a non-text field to null; string and memo fields store it as an empty
    // string.
    if (v.isEmpty() && m_dataType != ftString && m_dataType != ftMemo && m_dataType != ftFmtMemo)
        SetValue(QVariant());
    else
        SetValue(v);
}

int TField::AsInteger() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    // Any variant convertible to double is accepted and rounded half away from zero: "12.6" gives
    // 13, -2.5 gives -3.
    return int(std::llround(d));
}

void TField::SetAsInteger(int v)
{
    SetValue(v);
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return d;
}

void TField::SetAsFloat(double v)
{
    SetValue(v);
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return QDateTime();
    // A date gets midnight and a time gets ZeroDate(); any other type is a conversion error.
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(ZeroDate(), v.toTime());
    default: break;
    }
    conversionError("DateTime");
}

void TField::SetAsDateTime(const QDateTime &v)
{
    SetValue(v.isValid() ? QVariant(v) : QVariant());
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return false;
    // Strings are matched trimmed and case-free: " yes " is true, "n" and blank are false,
    // anything else throws.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        if (s == QLatin1String("T") || s == QLatin1String("TRUE") || s == QLatin1String("Y")
            || s == QLatin1String("YES"))
            return true;
        if (s.isEmpty() || s == QLatin1String("F") || s == QLatin1String("FALSE")
            || s == QLatin1String("N") || s == QLatin1String("NO"))
            return false;
        throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value").arg(v.toString()));
    }
    return v.toBool();
}

void TField::SetAsBoolean(bool v)
{
    SetValue(v);
}

void TField::SetText(const QString &v)
{
    if (OnSetText)
        OnSetText(this, v);
    else
        SetAsString(v);
}

QString TField::textOf(bool displayText) const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField *>(this), text, displayText);
        return text;
    }
    return FormatValue(Value(), displayText);
}

QString TField::textOfValue(const QVariant &value, bool displayText) const
{
    if (!OnGetText)
        return FormatValue(value, displayText);
    // Saving and restoring the previous pointer keeps nested calls correct, and the catch restores
    // it before rethrowing, so a throwing OnGetText leaves no pointer to the caller's value.
    const QVariant *saved = m_textValue;
    m_textValue = &value;
    QString text;
    try {
        OnGetText(const_cast<TField *>(this), text, displayText);
    } catch (...) {
        m_textValue = saved;
        throw;
    }
    m_textValue = saved;
    return text;
}

QVariant TField::ValueIn(const QVector<QVariant> &row) const
{
    // Out-of-range numbers give an invalid variant through QVector::value.
    return m_fieldNo > 0 ? row.value(m_fieldNo - 1) : QVariant();
}

QString TField::FormatValue(const QVariant &value, bool) const
{
    if (isNullValue(value))
        return QString();
    return value.toString();
}

QVariant TField::ConvertValue(const QVariant &value) const
{
    return value;
}

bool TField::IsBlobType(TFieldType type)
{
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return true;
    default: return false;
    }
}
