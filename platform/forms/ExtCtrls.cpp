/*
 * Implements the four controls on top of Qt widgets. TPanel and TBevel turn their bevel properties
 * into a QFrame frame style in updateFrame. TImage keeps the stored picture bytes beside a decoded
 * pixmap and redraws through showPicture whenever the picture, Stretch or AutoSize changes. TTimer
 * wraps a QTimer whose running state update recomputes from Enabled, Interval and the loading
 * flag. Mouse, resize and timer events reach the handler fields only when a handler is set.
 */
#include "platform/forms/ExtCtrls.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

// ------------------------------------------------------------------------------ TPanel
TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    updateFrame();
}

void TPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    m_inner = bevel;
    updateFrame();
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    m_outer = bevel;
    updateFrame();
}

void TPanel::SetBevelWidth(int width)
{
    m_bevelWidth = width;
    updateFrame();
}

void TPanel::SetBorderWidth(int width)
{
    // Negative widths become 0. The margins shrink the contents rect the caption is drawn in, and
    // the aligned controls are then laid out again.
    m_borderWidth = qMax(0, width);
    setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    hv::forms::AlignControls(this);
    update();
}

void TPanel::SetAlignment(TAlignment a)
{
    m_alignment = a;
    update();
}

void TPanel::updateFrame()
{
    // A QFrame has a single bevel, so the outer bevel wins and the inner one shows only when the
    // outer is bvNone. For example, outer bvNone with inner bvLowered gives a sunken panel.
    const TPanelBevel shown = m_outer != bvNone ? m_outer : m_inner;
    if (shown == bvNone || shown == bvSpace) {
        setFrameStyle(QFrame::NoFrame);
    } else {
        setFrameStyle(QFrame::Panel | (shown == bvLowered ? QFrame::Sunken : QFrame::Raised));
        // The line width is set only when a frame is drawn.
        setLineWidth(m_bevelWidth);
    }
}

void TPanel::paintEvent(QPaintEvent *event)
{
    // The frame is painted first and the caption over it.
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The 2-pixel inset on each side keeps left- or right-aligned text off the bevel.
    p.drawText(contentsRect().adjusted(2, 0, -2, 0), int(hv::forms::ToQtAlignment(m_alignment)), m_caption);
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

void TPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Only a left-button release inside the panel counts as a click, so dragging off the panel
    // before releasing gives none.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

void TPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// ------------------------------------------------------------------------------ TImage
TImage::TImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const QByteArray &data)
{
    // The bytes are kept even when they do not decode, so Picture returns exactly what was set.
    // The pixmap is cleared first, so a failed decode leaves it null.
    m_picture = data;
    m_pixmap = QPixmap();
    if (!data.isEmpty())
        m_pixmap.loadFromData(data);
    showPicture();
}

bool TImage::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    SetPicture(f.readAll());
    // False both for a file that cannot be read and for bytes that do not decode, though
    // SetPicture has stored them anyway.
    return !m_pixmap.isNull();
}

void TImage::SetStretch(bool on)
{
    m_stretch = on;
    showPicture();
}

void TImage::SetCenter(bool on)
{
    m_center = on;
    setAlignment(on ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetAutoSize(bool on)
{
    m_autoSize = on;
    showPicture();
}

void TImage::showPicture()
{
    if (m_pixmap.isNull()) {
        clear();
        return;
    }
    // AutoSize has no effect while stretching, since a stretched picture follows the control's
    // size.
    if (m_autoSize && !m_stretch)
        resize(m_pixmap.size());
    setPixmap(m_stretch ? m_pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : m_pixmap);
}

void TImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Always scaled from the original pixmap, never from the one shown, so repeated resizing loses
    // no quality.
    if (m_stretch && !m_pixmap.isNull())
        setPixmap(m_pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

static TMouseButton imageButton(const QMouseEvent *e)
{
    // Any other button is reported as mbLeft.
    return e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    // The handler runs before QLabel's own handling; coordinates are widget pixels truncated to
    // integers.
    if (OnMouseDown)
        OnMouseDown(this, imageButton(event), hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
    QLabel::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(this, imageButton(event), hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                  event->position().toPoint().x(), event->position().toPoint().y());
    // OnMouseUp runs before OnClick for the same release.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
    QLabel::mouseReleaseEvent(event);
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
    QLabel::mouseMoveEvent(event);
}

void TImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (OnDblClick)
        OnDblClick(this);
    QLabel::mouseDoubleClickEvent(event);
}

// ------------------------------------------------------------------------------ TBevel
TBevel::TBevel(QWidget *parent) : QFrame(parent)
{
    updateFrame();
}

void TBevel::SetShape(TBevelShape shape)
{
    m_shape = shape;
    updateFrame();
}

void TBevel::SetStyle(TBevelStyle style)
{
    m_style = style;
    updateFrame();
}

void TBevel::updateFrame()
{
    // The shadow applies to every shape but bsSpacer; top and bottom lines share one horizontal
    // style and look alike, as do left and right lines.
    const int shadow = m_style == bsLowered ? QFrame::Sunken : QFrame::Raised;
    switch (m_shape) {
    case bsTopLine: case bsBottomLine: setFrameStyle(QFrame::HLine | shadow); break;
    case bsLeftLine: case bsRightLine: setFrameStyle(QFrame::VLine | shadow); break;
    case bsSpacer: setFrameStyle(QFrame::NoFrame); break;
    // Box and frame are drawn the same way.
    case bsBox: case bsFrame: setFrameStyle(QFrame::Box | shadow); break;
    }
}

// ------------------------------------------------------------------------------ TTimer
TTimer::TTimer(QObject *parent) : QObject(parent)
{
    // One second unless the design or the code sets another interval.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer(this);
    });
    // Started once the event loop runs, so that a timer made in code and then
    // switched off never fires.
    QTimer::singleShot(0, this, [this] { update(); });
}

void TTimer::SetInterval(int ms)
{
    m_timer.setInterval(ms);
    // Takes effect at once; a running timer starts its count again.
    update();
}

void TTimer::SetEnabled(bool on)
{
    m_enabled = on;
    update();
}

void TTimer::update()
{
    // QTimer::start restarts a running timer, so each call resets the countdown; an interval of 0
    // or less stops it.
    if (m_enabled && m_timer.interval() > 0 && !IsLoading())
        m_timer.start();
    else
        m_timer.stop();
}
