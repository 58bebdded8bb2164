#include "platform/forms/Menus.h"

#include "platform/forms/Dialogs.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <memory>

namespace {

QList<TMenuItem *> childItems(const QObject *parent)
{
    QList<TMenuItem *> out;
    for (QObject *child : parent->children())
        if (auto *item = qobject_cast<TMenuItem *>(child))
            out << item;
    return out;
}

// Fills `menu` with the visible items; a chosen item is clicked through a guard, since
// its handler may free the menu's owner. An error its handler raises is shown as the
// application shows errors, rather than leaving the menu's loop.
void fill(QMenu *menu, const QList<TMenuItem *> &items)
{
    for (TMenuItem *item : items) {
        if (!item->Visible())
            continue;
        if (item->IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QList<TMenuItem *> below = item->Items();
        if (!below.isEmpty()) {
            QMenu *sub = menu->addMenu(item->Caption());
            sub->setEnabled(item->Enabled());
            fill(sub, below);
            continue;
        }
        QAction *action = menu->addAction(item->Caption());
        action->setObjectName(item->objectName());
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        QPointer<TMenuItem> guard(item);
        QObject::connect(action, &QAction::triggered, action, [guard] {
            try {
                if (guard)
                    guard->Click();
            } catch (const std::exception &error) {
                ShowException(error);
            }
        });
    }
}

} // namespace

// --------------------------------------------------------------------------- TMenuItem
TMenuItem::TMenuItem(QObject *parent) : QObject(parent) {}

QList<TMenuItem *> TMenuItem::Items() const
{
    return childItems(this);
}

void TMenuItem::Add(TMenuItem *item)
{
    if (item)
        item->setParent(this);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

// -------------------------------------------------------------------------- TPopupMenu
TPopupMenu::TPopupMenu(QObject *parent) : QObject(parent) {}

TPopupMenu::~TPopupMenu()
{
    // A menu still shown (its loop runs further up the stack) closes with its owner.
    if (m_shown)
        m_shown->close();
}

QList<TMenuItem *> TPopupMenu::Items() const
{
    return childItems(this);
}

void TPopupMenu::Add(TMenuItem *item)
{
    if (item)
        item->setParent(this);
}

void TPopupMenu::Clear()
{
    qDeleteAll(Items());
}

void TPopupMenu::Popup(int X, int Y)
{
    m_popupPoint = QPoint(X, Y);
    if (OnPopup)
        OnPopup(this);
    // The menu belongs to the window of the component it is for, so that it stays
    // above it; it is made afresh each time, from the items as they are now.
    QWidget *owner = nullptr;
    if (auto *w = qobject_cast<QWidget *>(m_popupComponent.data()))
        owner = w->window();
    QPointer<QMenu> menu = new QMenu(owner);
    menu->setObjectName(objectName());
    fill(menu, Items());
    if (menu->actions().isEmpty()) {
        // Qt does not show a menu without actions; the system shows an empty box.
        menu->setMinimumSize(8, 8);
    }
    m_shown = menu;
    QPointer<TPopupMenu> self(this);
    menu->exec(QPoint(X, Y));
    // An item's handler may have freed this menu or the owner window with the QMenu.
    if (self)
        m_shown = nullptr;
    delete menu.data();
}
