/*
 * Paints the panel's optional background picture and keeps the list of controls registered with
 * it. A picture set through SetGraphic or SetBitmap is copied into m_bitmap, and updateShownBitmap
 * derives m_shown from it, masked when Transparent is on. paintEvent tiles m_shown and then draws
 * the bevels and border, and falls back to the base panel's painting when there is no picture.
 * RegisterControl and the two removal paths (UnregisterControl, and Notification, which each
 * control's destroyed signal reaches) keep m_controls and m_watches in step, so each listed
 * control has one connection and loses it only when its last occurrence leaves the list.
 */
#include "library/kwdbctrls/KwPanel.h"

#include "platform/forms/Graphics.h"

#include <QBitmap>
#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// A three-dimensional frame `width` pixels wide just inside `r`: the upper and left
// edges in `topLeft`, the lower and right edges in `bottomRight`. Returns the rectangle
// inside the frame.
QRect draw3DFrame(QPainter &p, QRect r, const QColor &topLeft, const QColor &bottomRight, int width)
{
    // Each pass draws one ring and shrinks the rectangle by a pixel on every side, so a 100 by 50
    // rectangle with width 2 comes back 96 by 46; the loop stops early once the rectangle is
    // empty.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.bottom(), r.left(), r.top());
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

QRect drawBevel(QPainter &p, const QRect &r, TPanelBevel bevel, int width)
{
    const QColor highlight = hv::forms::ToQColor(clBtnHighlight);
    const QColor shadow = hv::forms::ToQColor(clBtnShadow);
    // A lowered bevel swaps the colours, with the shadow above and to the left, so the face looks
    // pressed in.
    if (bevel == bvLowered)
        return draw3DFrame(p, r, shadow, highlight, width);
    return draw3DFrame(p, r, highlight, shadow, width);
}

} // namespace

TKwPanel::TKwPanel(QWidget *parent) : TPanel(parent) {}

TKwPanel::~TKwPanel()
{
    for (const QMetaObject::Connection &c : std::as_const(m_watches))
        disconnect(c);
}

// ---------------------------------------------------------------------- background

QByteArray TKwPanel::Graphic() const
{
    // The picture is stored as PNG whatever format was set, so bytes given in another format do
    // not come back unchanged; no picture gives empty bytes.
    if (m_bitmap.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_bitmap.save(&buffer, "PNG");
    return png;
}

void TKwPanel::SetGraphic(const QByteArray &data)
{
    QPixmap bitmap;
    // Empty or unreadable bytes leave the pixmap null, which clears the picture.
    if (!data.isEmpty())
        bitmap.loadFromData(data);
    SetBitmap(bitmap);
}

void TKwPanel::SetBitmap(const QPixmap &bitmap)
{
    // A copy of the pixels, so that the caller's picture may change or go.
    m_bitmap = bitmap.isNull() ? QPixmap() : QPixmap::fromImage(bitmap.toImage());
    updateShownBitmap();
}

void TKwPanel::SetTransparent(bool on)
{
    m_transparent = on;
    updateShownBitmap();
}

void TKwPanel::updateShownBitmap()
{
    m_shown = m_bitmap;
    if (m_transparent && !m_bitmap.isNull()) {
        const QImage image = m_bitmap.toImage();
        // The bottom-left pixel sets the key, and every pixel of exactly that colour is masked
        // out. Both setters come here, so the order of SetBitmap and SetTransparent does not
        // matter.
        const QColor key = image.pixelColor(0, image.height() - 1);
        m_shown.setMask(m_bitmap.createMaskFromColor(key, Qt::MaskInColor));
    }
    update();
}

void TKwPanel::paintEvent(QPaintEvent *event)
{
    if (m_bitmap.isNull()) {
        TPanel::paintEvent(event);
        return;
    }
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, palette().color(backgroundRole()));
    const int w = m_shown.width();
    const int h = m_shown.height();
    if (w > 0 && h > 0) {
        // Each direction draws one more tile than fits whole, to cover the remainder: a width of
        // 250 with 100-pixel tiles draws at 0, 100 and 200.
        for (int c = 0; c <= r.width() / w; ++c)
            for (int row = 0; row <= r.height() / h; ++row)
                p.drawPixmap(w * c, h * row, m_shown);
    }
    if (BevelOuter() != bvNone)
        r = drawBevel(p, r, BevelOuter(), BevelWidth());
    const QColor face = palette().color(backgroundRole());
    // The border is a frame in the face colour between the two bevels, and each step narrows r for
    // the next.
    r = draw3DFrame(p, r, face, face, BorderWidth());
    if (BevelInner() != bvNone)
        drawBevel(p, r, BevelInner(), BevelWidth());
    // No caption over a background picture.
}

// -------------------------------------------------------------------- control list

void TKwPanel::RegisterControl(QWidget *control)
{
    if (!control)
        return;
    m_controls.append(control);
    watch(control);
}

void TKwPanel::UnregisterControl(QWidget *control)
{
    // Only the first occurrence goes; the connection stays while another occurrence is still
    // listed.
    if (m_controls.removeOne(control))
        unwatchIfGone(control);
}

QWidget *TKwPanel::RegisteredControl(int index) const
{
    if (index < 0 || index >= m_controls.size())
        return nullptr;
    return m_controls.at(index);
}

void TKwPanel::Notification(QObject *component, TOperation operation)
{
    TPanel::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The pointers are only compared: the control is being torn down.
    QWidget *gone = nullptr;
    // Every occurrence leaves, so a control registered twice is fully gone.
    const qsizetype removed = m_controls.removeIf([&](QWidget *c) {
        if (static_cast<QObject *>(c) != component)
            return false;
        gone = c;
        return true;
    });
    if (removed > 0)
        unwatchIfGone(gone);
}

void TKwPanel::watch(QWidget *control)
{
    // Invariant: exactly the controls in the list are watched, each once.
    Q_ASSERT(m_controls.contains(control));
    // A second registration of the same control reuses the first connection.
    if (m_watches.contains(control))
        return;
    m_watches.insert(control, connect(control, &QObject::destroyed, this,
                                      [this](QObject *gone) { Notification(gone, opRemove); }));
}

void TKwPanel::unwatchIfGone(QWidget *control)
{
    if (m_controls.contains(control))
        return;
    const auto it = m_watches.find(control);
    if (it == m_watches.end())
        return;
    disconnect(it.value());
    m_watches.erase(it);
    Q_ASSERT(m_watches.size() <= m_controls.size());
}
