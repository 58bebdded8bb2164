/*
 * Two small widgets for forms: a progress bar with a 0 to 100 default range and no text, and an
 * up-down control whose two auto-repeating arrows step a clamped Position. When the Associate is a
 * QLineEdit, the position is shown there, and Click first reads the edit's number before stepping
 * through SetPosition and running OnClick.
 */
#include "platform/forms/ComCtrls.h"

#include "platform/forms/ClassRegistry.h"

#include <QLineEdit>
#include <QToolButton>

// ------------------------------------------------------------------------ TProgressBar
TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

// ----------------------------------------------------------------------------- TUpDown
TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    // The qt_ prefix keeps both arrows out of a form's Components() list.
    m_up->setObjectName(QStringLiteral("qt_updown_up"));
    m_down->setObjectName(QStringLiteral("qt_updown_down"));
    for (QToolButton *b : {m_up, m_down}) {
        hv::forms::MarkInternal(b);
        // The arrows never take focus, so focus stays where it was when one is clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { Click(btNext); });
    connect(m_down, &QToolButton::clicked, this, [this] { Click(btPrev); });
    resize(17, 24);
}

void TUpDown::SetAssociate(QWidget *edit)
{
    m_associate = edit;
    showPosition();
}

void TUpDown::SetPosition(int v)
{
    // Clamped on every set: with Min 0 and Max 100, 105 becomes 100.
    m_position = qBound(m_min, v, m_max);
    showPosition();
}

void TUpDown::showPosition()
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_associate))
        edit->setText(QString::number(m_position));
}

void TUpDown::Click(TUDBtnType button)
{
    // Text the user typed counts: " 7 " parses to 7 and a step up gives 8; text that does not
    // parse keeps the stored position.
    if (auto *edit = qobject_cast<QLineEdit *>(m_associate)) {
        bool ok = false;
        const int shown = edit->text().trimmed().toInt(&ok);
        if (ok)
            m_position = qBound(m_min, shown, m_max);
    }
    SetPosition(m_position + (button == btNext ? m_increment : -m_increment));
    if (OnClick)
        OnClick(this, button);
}

void TUpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An odd height gives the lower arrow the extra pixel: 25 splits into 12 and 13.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
