#include "library/kwdbctrls/KwLabel.h"

#include "library/kwdbctrls/KwLabelEdit.h"

TKwLabel::TKwLabel(QWidget *parent)
    : TLabel(parent)
{
}

TColor TKwLabel::FontColor() const
{
    return TFont::fromWidget(this).Color;
}

void TKwLabel::SetFontColor(TColor color)
{
    // Reads the font, changes only its colour and writes it back, so the face and size stay as
    // they were.
    TFont font = TFont::fromWidget(this);
    font.Color = color;
    font.applyTo(this);
}

void TKwLabel::Loaded()
{
    TLabel::Loaded();
    // Returns early when adjustment is off or a controller already exists, so repeated Loaded
    // calls attach only one.
    if (!m_runTimeAdj || m_adjustEdit)
        return;
    // The controller belongs to the label's form, as the label does.
    m_adjustEdit = new TKwLabelEdit(window() != this ? window() : this, this);
    m_adjustEdit->Attach(this);
}

void TKwLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (m_enabledELColor) {
        // Saved again on each enter, so leave restores the colour the label had just before the
        // mouse came in.
        m_savedColor = FontColor();
        SetFontColor(m_enterColor);
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TKwLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (m_enabledELColor)
        SetFontColor(m_savedColor);
    if (OnMouseLeave)
        OnMouseLeave(this);
}
