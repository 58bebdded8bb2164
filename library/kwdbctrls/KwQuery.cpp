#include "library/kwdbctrls/KwQuery.h"

#include "library/kwdbctrls/DateText.h"
#include "platform/dbengine/TField.h"

TKwQuery::TKwQuery(QObject *owner) : TQuery(owner) {}

TKwQuery::~TKwQuery() = default;

void TKwQuery::DoAfterOpen()
{
    TQuery::DoAfterOpen();
    // A time column of a query keeps the engine's own text.
    for (int i = 0; i < FieldCount(); ++i) {
        TField *field = Fields(i);
        const TFieldType type = field->DataType();
        if ((type == ftDate || type == ftDateTime) && !field->OnGetText)
            field->OnGetText = DateFieldGetText;
    }
}
