#pragma once
// The event types of the library's data-aware edits. Every edit of the family (text,
// numeric, date, check box ...) uses the same handler signatures, so that one form
// method can serve edits of different kinds. A `var` parameter is a reference the
// handler may change; Pass and Permit enter true.

#include "platform/component/Component.h"
#include "platform/forms/Graphics.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TDataSet;
class TField;
class TKwDBCEdit;

using TCheckValueEvent = std::function<void(QObject *Sender, bool &Pass)>;
using TBeforeExitEvnent = std::function<void(QObject *Sender, bool &Permit)>;
using TGetDefaultDataEvent = std::function<void(QObject *Sender, QString &DefaultData)>;
using TGetDefaultBooleanEvent = std::function<void(QObject *Sender, bool &DefaultData)>;
using TGetDefaultDateEvent = std::function<void(QObject *Sender, QDateTime &DefaultData)>;
using TWriteCDataEvent =
    std::function<void(QObject *Sender, const QString &OldValue, const QString &WriteValue)>;
using TAssignCDataEvent =
    std::function<void(QObject *Sender, const QString &OldValue, QString &AssignValue)>;
using TWriteDDataEvent =
    std::function<void(QObject *Sender, const QDateTime &OldValue, const QDateTime &WriteValue)>;
using TWriteNDataEvent =
    std::function<void(QObject *Sender, long double OldValue, long double WriteValue)>;
using TWriteIDataEvent = std::function<void(QObject *Sender, int OldValue, int WriteValue)>;
using TWriteKDataEvent = std::function<void(QObject *Sender, bool OldValue, bool WriteValue)>;
// Result: one text per result field of the lookup, in the order they were named.
using TLookUpResultEvent = std::function<void(QObject *Sender, const QStringList &Result)>;
using TLookupDataEvent = std::function<void(TKwDBCEdit *Sender, TDataSet *LookupDataSet)>;
using TGetDrawColorEvent = std::function<void(QObject *Sender, TField *AField, TColor &AColor)>;
