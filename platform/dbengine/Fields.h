#pragma once
// The typed fields. A dataset creates the class that fits each column's type
// (CreateField); forms may create them themselves.

#include "platform/dbengine/TField.h"

#include <QByteArray>

class TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(QObject *owner = nullptr);
    QVariant ConvertValue(const QVariant &value) const override;
};

class TNumericField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    // Empty: the plain number. Otherwise a pattern such as "#,##0.00".
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &v) { m_displayFormat = v; }
    QString EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString &v) { m_editFormat = v; }

protected:
    TNumericField(TFieldType type, QObject *owner);
    QString m_displayFormat;
    QString m_editFormat;
};

class TIntegerField : public TNumericField {
    Q_OBJECT
public:
    explicit TIntegerField(QObject *owner = nullptr);
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;
    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }

protected:
    TIntegerField(TFieldType type, QObject *owner, int minValue, int maxValue);
    int m_min;
    int m_max;
};

class TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(QObject *owner = nullptr);
};

class TWordField : public TIntegerField {
    Q_OBJECT
public:
    explicit TWordField(QObject *owner = nullptr);
};

class TAutoIncField : public TIntegerField {
    Q_OBJECT
public:
    explicit TAutoIncField(QObject *owner = nullptr);
};

class TFloatField : public TNumericField {
    Q_OBJECT
    Q_PROPERTY(bool Currency READ Currency WRITE SetCurrency)
public:
    explicit TFloatField(QObject *owner = nullptr);
    bool Currency() const { return m_currency; }
    void SetCurrency(bool v) { m_currency = v; }
    int Precision() const { return m_precision; }
    void SetPrecision(int v) { m_precision = v; }
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;

protected:
    TFloatField(TFieldType type, QObject *owner);
    bool m_currency = false;
    int m_precision = 15;
};

class TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(QObject *owner = nullptr);
};

// Held as a double; Size is the number of decimals.
class TBCDField : public TFloatField {
    Q_OBJECT
public:
    explicit TBCDField(QObject *owner = nullptr);
    QVariant ConvertValue(const QVariant &value) const override;
};

class TBooleanField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayValues READ DisplayValues WRITE SetDisplayValues)
public:
    explicit TBooleanField(QObject *owner = nullptr);
    // "TrueText;FalseText".
    QString DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString &v) { m_displayValues = v; }
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;

private:
    QString m_displayValues = QStringLiteral("True;False");
};

class TDateTimeField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TDateTimeField(QObject *owner = nullptr);
    // A QDateTime format; empty: the engine's default for the type.
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &v) { m_displayFormat = v; }
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;

protected:
    TDateTimeField(TFieldType type, QObject *owner);
    QString m_displayFormat;
};

class TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(QObject *owner = nullptr);
};

class TTimeField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TTimeField(QObject *owner = nullptr);
};

class TBytesField : public TField {
    Q_OBJECT
public:
    explicit TBytesField(QObject *owner = nullptr);
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;
    QByteArray AsBytes() const { return Value().toByteArray(); }
    void SetAsBytes(const QByteArray &v) { SetValue(v); }

protected:
    TBytesField(TFieldType type, QObject *owner);
};

class TVarBytesField : public TBytesField {
    Q_OBJECT
public:
    explicit TVarBytesField(QObject *owner = nullptr);
};

// Binary large objects. A memo field holds text (QString), the others bytes.
class TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(QObject *owner = nullptr);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &v);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;

protected:
    TBlobField(TFieldType type, QObject *owner);
};

class TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(QObject *owner = nullptr);
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;
};

class TGraphicField : public TBlobField {
    Q_OBJECT
public:
    explicit TGraphicField(QObject *owner = nullptr);
};

namespace hv::db {
// The field class for a column type.
TField *createField(TFieldType type, QObject *owner);

// How fields show numbers, money, dates and times when no DisplayFormat is set; the
// program may change them at start-up (they follow the Taiwan locale by default).
struct FormatSettings {
    QString currencyString = QStringLiteral("NT$");
    int currencyDecimals = 2;
    QString shortDateFormat = QStringLiteral("yyyy/MM/dd");
    QString longTimeFormat = QStringLiteral("hh:mm:ss");
};
FormatSettings &formatSettings();
// Formats a number by a pattern such as "#,##0.00", "0.0", "NT$#,##0": digits after
// the point give the decimals, a "," anywhere groups thousands, other text is kept.
QString formatNumber(double value, const QString &pattern);
}
