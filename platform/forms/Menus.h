#pragma once
// Popup menus: a tree of menu items that a form holds as components and pops up at a
// screen point.
//
// A design nests the items under the menu:
//
//   object PopupMenu1: TPopupMenu
//     object N1: TMenuItem
//       Caption = '新增'
//       OnClick = N1Click
//     end
//   end
//
// Popup() runs the menu in its own loop, as the system's menus do: it returns once the
// menu has closed, after the chosen item's OnClick has run. An item whose caption is
// "-" is a separator; an item with items of its own opens a submenu.

#include "platform/component/Component.h"
#include "platform/forms/Controls.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <QMenu>

class TMenuItem : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TMenuItem(QObject *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool on) { m_visible = on; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool on) { m_checked = on; }
    bool IsSeparator() const { return m_caption == QLatin1String("-"); }

    // The items below this one, in order.
    QList<TMenuItem *> Items() const;
    int Count() const { return int(Items().size()); }
    // Makes `item` the last item below this one (the item belongs to this one after).
    void Add(TMenuItem *item);

    // Runs OnClick, as choosing the item does.
    virtual void Click();

    TNotifyEvent OnClick;

private:
    QString m_caption;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
};

class TPopupMenu : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
public:
    explicit TPopupMenu(QObject *parent = nullptr);
    ~TPopupMenu() override;

    // The menu's items (its TMenuItem children), in order.
    QList<TMenuItem *> Items() const;
    void Add(TMenuItem *item);
    // Frees every item.
    void Clear();

    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool on) { m_autoPopup = on; }

    // The component the menu was last popped up for; set by the caller of Popup.
    QObject *PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(QObject *component) { m_popupComponent = component; }
    // The screen point of the last Popup.
    QPoint PopupPoint() const { return m_popupPoint; }

    // Runs OnPopup, then shows the menu with its top-left corner at the screen point
    // (X, Y) and returns when it has closed. A menu without items shows as an empty box.
    virtual void Popup(int X, int Y);
    // The menu while it is shown, else nullptr.
    QMenu *Shown() const { return m_shown; }

    TNotifyEvent OnPopup;

private:
    bool m_autoPopup = true;
    QPointer<QObject> m_popupComponent;
    QPoint m_popupPoint;
    QPointer<QMenu> m_shown;
};
