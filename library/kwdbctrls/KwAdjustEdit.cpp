/*
 * Implements the adjust controller's event handling. Attach installs it as an event filter on one
 * control, and eventFilter routes paint, mouse and leave events to private helpers that keep the
 * drag state. A left press records m_downPoint, the grab zone and the form caption. Later moves in
 * adjust mode pass points relative to that press to moveOrResize, and the release restores the
 * caption. A right press also records the point, then pops up the menu built in the constructor,
 * whose operations act on the attached control.
 */
#include "library/kwdbctrls/KwAdjustEdit.h"

#include "platform/forms/ClassRegistry.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

// The minimum width and height a drag leaves a control.
constexpr int kMinimumSize = 10;
// Width of the bands along the edges that resize instead of moving.
constexpr int kBand = 5;

// Opposite corners and opposite edges share a cursor: 1 and 5 get one diagonal, 3 and 7 the other.
// Zone 0 and any other value get the pointing hand, the same cursor set on entering adjust mode.
Qt::CursorShape zoneCursor(int zone)
{
    switch (zone) {
    case 1: case 5: return Qt::SizeFDiagCursor;
    case 2: case 6: return Qt::SizeVerCursor;
    case 3: case 7: return Qt::SizeBDiagCursor;
    case 4: case 8: return Qt::SizeHorCursor;
    default: return Qt::PointingHandCursor;
    }
}

// Links a menu bit to its caption and to the member to call. The constructor copies the member
// pointer into each item's click handler.
struct MenuEntryInfo {
    int entry;
    const char *caption;
    void (TKwAdjustEdit::*operation)();
};

// The menu's order, whatever the order of the set.
const MenuEntryInfo kMenuEntries[] = {
    {TKwAdjustEdit::meEdit, "編輯", &TKwAdjustEdit::Edit},
    {TKwAdjustEdit::meNew, "新增", &TKwAdjustEdit::New},
    {TKwAdjustEdit::meDelete, "刪除", &TKwAdjustEdit::Delete},
    {TKwAdjustEdit::meBringToFront, "置前", &TKwAdjustEdit::BringToFront},
    {TKwAdjustEdit::meSendToBack, "置後", &TKwAdjustEdit::SendToBack},
    {TKwAdjustEdit::meField, "欄位", &TKwAdjustEdit::Field},
};

} // namespace

// An entry appears only when its bit is set, and in kMenuEntries order. Example: meDelete | meEdit
// (0x6) gives Edit, then Delete. Each handler captures this, so it runs on whichever control is
// attached when clicked.
TKwAdjustEdit::TKwAdjustEdit(QObject *owner, int menuEntries)
    : QObject(owner), m_menu(new TPopupMenu(this))
{
    // Made by its control, not by a design: never written with the form.
    hv::forms::MarkInternal(this);
    hv::forms::MarkInternal(m_menu);
    for (const MenuEntryInfo &info : kMenuEntries) {
        if (!(menuEntries & info.entry))
            continue;
        auto *item = new TMenuItem(m_menu);
        hv::forms::MarkInternal(item);
        item->SetCaption(QString::fromUtf8(info.caption));
        const auto operation = info.operation;
        item->OnClick = [this, operation](QObject *) { (this->*operation)(); };
    }
}

// m_control is a QPointer, so a control that is already freed is skipped when detaching.
TKwAdjustEdit::~TKwAdjustEdit()
{
    Attach(nullptr);
}

// The old control's mouse tracking is restored before the new one's is saved, so each control gets
// its own setting back. update() repaints so the frame appears or disappears.
void TKwAdjustEdit::Attach(QWidget *control)
{
    if (m_control) {
        m_control->removeEventFilter(this);
        m_control->setMouseTracking(m_savedMouseTracking);
        m_control->update();
    }
    m_control = control;
    if (control) {
        control->installEventFilter(this);
        // Moves without a button pressed show the zone's cursor.
        m_savedMouseTracking = control->hasMouseTracking();
        control->setMouseTracking(true);
        control->update();
    }
}

// Bands are half-open, and corners are tested first. Example for a 100 by 40 control: (97, 2)
// gives 3, (50, 38) gives 6, and (50, 20) gives 0. A point outside the control also gives 0.
int TKwAdjustEdit::HitZone(int W, int H, const QPoint &point)
{
    const auto in = [&point](int left, int top, int right, int bottom) {
        return point.x() >= left && point.x() < right && point.y() >= top && point.y() < bottom;
    };
    if (in(0, 0, kBand, kBand))
        return 1;
    if (in(W - kBand, H - kBand, W, H))
        return 5;
    if (in(W - kBand, 0, W, kBand))
        return 3;
    if (in(0, H - kBand, kBand, H))
        return 7;
    if (in(kBand, 0, W - kBand, kBand))
        return 2;
    if (in(kBand, H - kBand, W - kBand, H))
        return 6;
    if (in(W - kBand, kBand, W, H - kBand))
        return 4;
    if (in(0, kBand, kBand, H - kBand))
        return 8;
    return 0;
}

QString TKwAdjustEdit::PositionCaption(const QRect &bounds)
{
    // %4d pads each number to at least four characters, so the caption's width stays steady while
    // small values change.
    return QString::asprintf("左:%4d; 上:%4d; 寬:%4d; 高:%4d", bounds.x(), bounds.y(),
                             bounds.width(), bounds.height());
}

// A control that is itself a window has no separate form for the caption, so the result is
// nullptr.
QWidget *TKwAdjustEdit::ParentForm() const
{
    if (!m_control)
        return nullptr;
    QWidget *form = m_control->window();
    return form == m_control ? nullptr : form;
}

bool TKwAdjustEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only the attached control's events are handled; all others pass on.
    if (watched != m_control)
        return false;
    QWidget *control = m_control;
    switch (event->type()) {
    case QEvent::Paint:
        // The control paints itself first, then the frame goes over it.
        static_cast<QObject *>(control)->event(event);
        {
            // The painter is scoped so that it ends while the paint event is still being handled.
            // Returning true stops the control from painting a second time.
            QPainter painter(control);
            PaintFrame(painter);
        }
        return true;

    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent *>(event));
        return true;

    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            // The point is kept for PlaceNewControl, which puts a control made by New where the
            // menu opened.
            m_downPoint = point;
            m_menu->SetPopupComponent(control);
            const QPoint at = control->mapToGlobal(point);
            // The menu runs its own loop; its operation may free the control and this
            // controller, so nothing of either is touched after it returns.
            m_menu->Popup(at.x(), at.y());
            return true;
        }
        // Presses of other buttons reach the control unchanged.
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_downPoint = point;
        // The zone is fixed at the press, so a drag keeps resizing the same edge even after the
        // pointer leaves its band.
        m_grabZone = HitZone(control->width(), control->height(), point);
        // The caption is saved on every left press, also outside adjust mode.
        if (QWidget *form = ParentForm())
            m_savedFormCaption = form->windowTitle();
        if (m_adjustMode)
            showPositionCaption();
        // The control handles the press too; it goes no further up, so that the control
        // keeps the mouse for the drag.
        static_cast<QObject *>(control)->event(event);
        event->accept();
        return true;
    }

    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The release is never consumed. The caption is put back only in adjust mode, where the
        // press may have replaced it.
        if (m_adjustMode) {
            if (QWidget *form = ParentForm())
                form->setWindowTitle(m_savedFormCaption);
        }
        return false;
    }

    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // The double-click is consumed, so the control never sees it.
        toggleAdjustMode();
        return true;

    case QEvent::Leave:
        // Puts back the cursor saved when adjust mode began, or no cursor when none was saved.
        restoreCursor();
        return false;

    default:
        return false;
    }
}

void TKwAdjustEdit::mouseMove(QMouseEvent *event)
{
    // Outside adjust mode the move is dropped here, but eventFilter still consumes it.
    if (!m_adjustMode)
        return;
    const QPoint point = event->position().toPoint();
    m_control->setCursor(zoneCursor(HitZone(m_control->width(), m_control->height(), point)));
    // The cursor follows the zone on every move. The control moves only while the left button
    // alone is held; left plus another button does nothing.
    if (event->buttons() != Qt::LeftButton)
        return;
    moveOrResize(point);
    showPositionCaption();
}

// point is in the control's coordinates, which shift as the control moves. So a move adds point
// minus m_downPoint to the position at each step, while right and bottom edges take the point
// itself as the new size. Example: a 100x40 control at (50, 50), pressed at (3, 3) in zone 1 and
// moved to (1, 3), gets width 102, height 40 and position (48, 50). A size below kMinimumSize
// leaves that step unchanged.
void TKwAdjustEdit::moveOrResize(const QPoint &point)
{
    const int x = point.x();
    const int y = point.y();
    const int dx = m_downPoint.x();
    const int dy = m_downPoint.y();
    const QRect old = m_control->geometry();
    QRect r = old;
    switch (m_grabZone) {
    case 0:
        r.moveTo(old.x() + x - dx, old.y() + y - dy);
        break;
    case 1: {
        const int w = old.width() + dx - x;
        const int h = old.height() + dy - y;
        if (w >= kMinimumSize && h >= kMinimumSize)
            r = QRect(old.x() + x - dx, old.y() + y - dy, w, h);
        break;
    }
    case 2: {
        const int h = old.height() + dy - y;
        if (h >= kMinimumSize)
            r = QRect(old.x(), old.y() + y - dy, old.width(), h);
        break;
    }
    case 3: {
        const int h = old.height() + dy - y;
        if (x >= kMinimumSize && h >= kMinimumSize)
            r = QRect(old.x(), old.y() + y - dy, x, h);
        break;
    }
    case 4:
        if (x >= kMinimumSize)
            r.setWidth(x);
        break;
    case 5:
        if (x >= kMinimumSize && y >= kMinimumSize)
            r.setSize(QSize(x, y));
        break;
    case 6:
        if (y >= kMinimumSize)
            r.setHeight(y);
        break;
    case 7: {
        const int w = old.width() + dx - x;
        if (w >= kMinimumSize && y >= kMinimumSize)
            r = QRect(old.x() + x - dx, old.y(), w, y);
        break;
    }
    case 8: {
        const int w = old.width() + dx - x;
        if (w >= kMinimumSize)
            r = QRect(old.x() + x - dx, old.y(), w, old.height());
        break;
    }
    default:
        Q_ASSERT_X(false, "TKwAdjustEdit", "grab zone outside 0..8");
        break;
    }
    // setGeometry is skipped when nothing changed, for example when a step was refused for size.
    if (r != old)
        m_control->setGeometry(r);
}

void TKwAdjustEdit::showPositionCaption()
{
    if (QWidget *form = ParentForm())
        form->setWindowTitle(PositionCaption(m_control->geometry()));
}

// Entering adjust mode saves the caption and the control's cursor, along with whether it was set
// explicitly (WA_SetCursor). Leaving puts that cursor back. update() runs PaintFrame again for the
// new mode.
void TKwAdjustEdit::toggleAdjustMode()
{
    m_adjustMode = !m_adjustMode;
    if (m_adjustMode) {
        if (QWidget *form = ParentForm())
            m_savedFormCaption = form->windowTitle();
        m_hasSavedCursor = m_control->testAttribute(Qt::WA_SetCursor);
        m_savedCursor = m_control->cursor();
        m_control->setCursor(Qt::PointingHandCursor);
    } else {
        restoreCursor();
    }
    m_control->update();
}

void TKwAdjustEdit::restoreCursor()
{
    if (m_hasSavedCursor)
        m_control->setCursor(m_savedCursor);
    else
        m_control->unsetCursor();
}

// ------------------------------------------------------------------ menu operations

void TKwAdjustEdit::Delete()
{
    // Kept in a local because Attach(nullptr) clears m_control.
    QWidget *control = m_control;
    Attach(nullptr);
    // The menu that called this still runs inside the control's own mouse handling, so
    // both go once that has unwound.
    if (control) {
        control->hide();
        control->deleteLater();
    }
    deleteLater();
}

void TKwAdjustEdit::BringToFront()
{
    if (m_control)
        m_control->raise();
}

void TKwAdjustEdit::SendToBack()
{
    if (!m_control)
        return;
    m_control->lower();
    // For a control with the PostWM_Paint property set, the form's repaint is queued, so it runs
    // from the event loop after the operation returns.
    if (m_control->property("PostWM_Paint").toBool()) {
        if (QWidget *form = ParentForm())
            QMetaObject::invokeMethod(form, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }
}

void TKwAdjustEdit::Field()
{
    if (!m_control)
        return;
    QString value = m_control->property("LinkField").toString();
    // The dialog starts with the current LinkField. The property is written only when InputQuery
    // returns true, so a cancel keeps the old value.
    if (InputQuery(QStringLiteral("請輸入連結欄位"), QStringLiteral("欄位名稱"), value))
        m_control->setProperty("LinkField", value);
}

// The base name drops the first character of the class name, and the unique name is sought among
// the form's components. The position maps the press point into the parent's coordinates. Example:
// m_control at (40, 20) and a right press at (5, 6) put the new control at (45, 26).
void TKwAdjustEdit::PlaceNewControl(QWidget *made) const
{
    Q_ASSERT(m_control && made);
    QString base = QString::fromLatin1(made->metaObject()->className());
    base.remove(0, 1); // TKwLabel -> KwLabel
    // Owner: the form of the control; the components of the form are its descendants.
    QObject *owner = m_control->window();
    made->setObjectName(hv::forms::UniqueComponentName(owner, base));
    QWidget *parent = m_control->parentWidget();
    made->move(parent ? m_control->mapTo(parent, m_downPoint) : m_control->pos() + m_downPoint);
}
