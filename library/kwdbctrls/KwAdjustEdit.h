#pragma once
// The run-time adjustment controller shared by the library's labels and images: a
// companion component that takes over a control's events (an event filter) so that
// the user can restyle the control while the program runs.
//
// A double-click switches adjust mode on and off. In adjust mode the cursor shows what
// a drag does at each of the nine zones of the control (HitZone), and a drag with the
// left button moves the control (inside) or resizes it (edges and corners, never below
// 10 pixels), while the form's caption shows the control's bounds; releasing the
// button gives the form its caption back. A right-click pops up the menu of the
// operations the control allows (Edit, New, Delete, BringToFront, SendToBack, Field).
//
// Events, as the controller sees them:
//   paint              the control paints itself, then the controller adds its frame
//   mouse move         never reaches the control
//   left press/release reach the control after the controller's work
//   left double-click  never reaches the control
//   right press        never reaches the control
//   mouse leave        reaches the control after the cursor is restored
//
// The controller belongs to the control's form and lives until the form is freed or
// the user deletes the control through the menu. TKwLabelEdit and TKwImageEdit add
// their frame, their dialog and what New makes.

#include "platform/component/Component.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QPainter;
class QMouseEvent;
class QWidget;
class TPopupMenu;

class TKwAdjustEdit : public QObject, public TComponent {
    Q_OBJECT
public:
    // The menu entries a control allows, in the bit order its adjust-menu set uses
    // (TKwLabel::KwLabelAdjMenu, TKwImage::KwImageAdjMenu).
    enum MenuEntry {
        meNew = 0x1, meDelete = 0x2, meEdit = 0x4, meBringToFront = 0x8, meSendToBack = 0x10,
        meField = 0x20
    };

    // Owned by `owner` (the control's form); the menu is built from `menuEntries`.
    TKwAdjustEdit(QObject *owner, int menuEntries);
    ~TKwAdjustEdit() override;

    // Takes over `control`'s events; a control attached before gets them back and is
    // repainted. nullptr detaches.
    void Attach(QWidget *control);
    QWidget *Control() const { return m_control; }

    bool AdjustMode() const { return m_adjustMode; }
    int GrabZone() const { return m_grabZone; }
    // Where the last press happened, in the control's coordinates.
    QPoint DownPoint() const { return m_downPoint; }
    QString SavedFormCaption() const { return m_savedFormCaption; }
    TPopupMenu *PopupMenu() const { return m_menu; }

    // The zone (0 to 8) of a point of a W by H control: 1 top-left, 2 top, 3 top-right,
    // 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8 left (5-pixel bands; the
    // corners win over the edges), 0 inside.
    static int HitZone(int W, int H, const QPoint &point);
    // The form caption during a drag: "左:%4d; 上:%4d; 寬:%4d; 高:%4d".
    static QString PositionCaption(const QRect &bounds);

    // The menu's operations.
    virtual void Edit() = 0;
    virtual void Delete();
    virtual void New() = 0;
    virtual void BringToFront();
    virtual void SendToBack();
    virtual void Field();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Draws over the control after it painted itself.
    virtual void PaintFrame(QPainter &painter) = 0;
    // The form whose caption shows the bounds, or nullptr.
    QWidget *ParentForm() const;
    // Places a control made by New at the point of the menu, in its parent, and gives
    // it the lowest free name of the form made from its class name ("KwLabel2").
    void PlaceNewControl(QWidget *made) const;

private:
    void mouseMove(QMouseEvent *event);
    void moveOrResize(const QPoint &point);
    void showPositionCaption();
    void toggleAdjustMode();
    void restoreCursor();

    QPointer<QWidget> m_control;
    TPopupMenu *m_menu;
    bool m_adjustMode = false;
    bool m_savedMouseTracking = false;
    // The control's own cursor before adjust mode; none (the default cursor) until
    // adjust mode was first turned on.
    QCursor m_savedCursor;
    bool m_hasSavedCursor = false;
    int m_grabZone = 0;
    QPoint m_downPoint;
    QString m_savedFormCaption;
};
