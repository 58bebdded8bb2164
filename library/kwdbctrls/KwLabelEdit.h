#pragma once
// The adjustment controller of a TKwLabel (see KwAdjustEdit.h): in adjust mode it
// frames the label with a dotted blue line; Edit opens TKwLabelAdjForm, and New places
// a new adjustable label at the point of the menu.

#include "library/kwdbctrls/KwAdjustEdit.h"

#include <QPointer>

class TKwLabel;

class TKwLabelEdit : public TKwAdjustEdit {
    Q_OBJECT
public:
    // Owned by `owner` (the label's form), with the menu the label's KwLabelAdjMenu
    // allows; Attach(label) then takes the label over.
    explicit TKwLabelEdit(QObject *owner = nullptr, TKwLabel *label = nullptr);

    TKwLabel *Label() const;

    void Edit() override;
    void New() override;

protected:
    void PaintFrame(QPainter &painter) override;
};
