#pragma once
// The control panel of a data form. Besides being a panel (optionally tiled with a
// background picture) it is the hub of the form's editing protocol (PanelProtocol.h):
// it holds the form's edit state, PanelState, that the action buttons set and every
// data-bound control reads, and the list of data-bound controls registered with it, to
// which the buttons send their commands in registration order.
//
// The list never owns its controls. A control leaves it when it unregisters or when it
// is freed; the same control may be registered twice and is then listed twice.

#include "library/kwdbctrls/PanelProtocol.h"
#include "platform/forms/ExtCtrls.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPixmap>

class TKwPanel : public TPanel {
    Q_OBJECT
    Q_PROPERTY(QByteArray Graphic READ Graphic WRITE SetGraphic)
    Q_PROPERTY(bool AllowInsert READ AllowInsert WRITE SetAllowInsert)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    explicit TKwPanel(QWidget *parent = nullptr);
    ~TKwPanel() override;

    // The background picture as stored with the form (an image file's bytes); setting
    // it keeps a bitmap copy of the picture, empty bytes clear it.
    QByteArray Graphic() const;
    void SetGraphic(const QByteArray &data);
    QPixmap Bitmap() const { return m_bitmap; }
    void SetBitmap(const QPixmap &bitmap);

    // The Insert key of a data-bound control in a grid may insert before the current
    // record.
    bool AllowInsert() const { return m_allowInsert; }
    void SetAllowInsert(bool on) { m_allowInsert = on; }
    // The background bitmap's transparent colour (that of its bottom-left pixel) is
    // not painted.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);

    int PanelState() const { return m_panelState; }
    void SetPanelState(int state) { m_panelState = state; }
    // Set by an action button of this panel while its click runs.
    bool ClickBusy() const { return m_clickBusy; }
    void SetClickBusy(bool on) { m_clickBusy = on; }
    // The ORD value minus 1 of the record an append button inserted before.
    int InsertOrd() const { return m_insertOrd; }
    void SetInsertOrd(int ord) { m_insertOrd = ord; }
    // The next append inserts before the current record.
    bool InsertMode() const { return m_insertMode; }
    void SetInsertMode(bool on) { m_insertMode = on; }

    // Appends a control to the list (nullptr is ignored; a control may be listed twice).
    void RegisterControl(QWidget *control);
    // Removes the first occurrence of the control, if any.
    void UnregisterControl(QWidget *control);
    // The control at that index, or nullptr outside 0 .. count - 1.
    QWidget *RegisteredControl(int index) const;
    int RegisteredControlCount() const { return int(m_controls.size()); }

    // A freed control leaves the list, every occurrence of it: a button must never
    // send a command to a control that no longer exists.
    void Notification(QObject *component, TOperation operation) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void watch(QWidget *control);
    void unwatchIfGone(QWidget *control);
    void updateShownBitmap();

    QPixmap m_bitmap;      // the background picture as assigned
    QPixmap m_shown;       // the same, masked when Transparent
    int m_panelState = psBrowse;
    QList<QWidget *> m_controls;
    // One free-notification connection per listed control, dropped with the panel so
    // that a control freed while the panel is being destroyed never calls back into it.
    QHash<QWidget *, QMetaObject::Connection> m_watches;
    bool m_allowInsert = false;
    bool m_clickBusy = false;
    int m_insertOrd = 0;
    bool m_insertMode = false;
    bool m_transparent = false;
};
