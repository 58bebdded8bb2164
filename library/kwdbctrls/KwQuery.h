#pragma once
// The query component of the library's forms, in place of the engine's plain TQuery:
// its date and date-time fields show the library's date texts (DateShowStyle). Forms
// open it through OpenTables or OpenWithRecovery (KwTableRoutines.h).

#include "platform/dbengine/TQuery.h"

class TKwQuery : public TQuery {
    Q_OBJECT
public:
    explicit TKwQuery(QObject *owner = nullptr);
    ~TKwQuery() override;

protected:
    void DoAfterOpen() override;
};
