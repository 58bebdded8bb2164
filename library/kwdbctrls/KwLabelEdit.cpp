/*
 * Label adjustment controller: the menu set comes from the label at construction. PaintFrame
 * outlines the label only in adjust mode, Edit opens a modal TKwLabelAdjForm, and New creates an
 * adjustable sibling label.
 */
#include "library/kwdbctrls/KwLabelEdit.h"

#include "library/kwdbctrls/KwLabel.h"
#include "library/report/KwLabelAdj.h"

#include <QPainter>

TKwLabelEdit::TKwLabelEdit(QObject *owner, TKwLabel *label)
    : TKwAdjustEdit(owner, label ? int(label->KwLabelAdjMenu()) : 0)
{
}

TKwLabel *TKwLabelEdit::Label() const
{
    return qobject_cast<TKwLabel *>(Control());
}

void TKwLabelEdit::PaintFrame(QPainter &painter)
{
    if (!AdjustMode())
        return;
    QWidget *label = Control();
    painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, label->width() - 1, label->height() - 1);
}

void TKwLabelEdit::Edit()
{
    TKwLabel *label = Label();
    if (!label)
        return;
    TKwLabelAdjForm form;
    form.SetLabel(label);
    form.ShowModal();
}

void TKwLabelEdit::New()
{
    TKwLabel *source = Label();
    if (!source)
        return;
    auto *made = new TKwLabel(source->parentWidget());
    made->SetKwLabelAdjMenu(source->KwLabelAdjMenu());
    // RunTimeAdj is off by default for labels, so it has to be set before Loaded or the new label
    // gets no controller.
    made->SetRunTimeAdj(true);
    made->Loaded();
    PlaceNewControl(made);
    // The caption is taken from the object name only after PlaceNewControl, so the new label shows
    // the name it has once placed.
    made->SetCaption(made->objectName());
    made->show();
}
