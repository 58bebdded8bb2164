/*
 * Queues one action per expected popup menu and, every 20 ms, hands the front action the active
 * popup if it is a visible QMenu not answered yet, after recording its entries and screen
 * position. choose and dismiss are built on run, so all actions share one queue and are used in
 * the order added.
 */
#include "PopupAnswerer.h"

#include <QApplication>
#include <QTest>

namespace hvtest {

PopupAnswerer::PopupAnswerer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &PopupAnswerer::poll);
    m_timer.start();
}

PopupAnswerer &PopupAnswerer::run(std::function<void(QMenu *)> action)
{
    m_answers.push_back(std::move(action));
    return *this;
}

PopupAnswerer &PopupAnswerer::choose(const QString &text)
{
    return run([text](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // Clicks the centre of the entry's rectangle, so the menu triggers the action as a
                // user's click would.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        qWarning("PopupAnswerer: no entry \"%s\" in the menu", qPrintable(text));
        // With no match the menu is still closed, so its own loop returns instead of waiting.
        menu->close();
    });
}

PopupAnswerer &PopupAnswerer::dismiss()
{
    return run([](QMenu *menu) { menu->close(); });
}

void PopupAnswerer::poll()
{
    if (m_answers.empty())
        return;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || menu == m_last || !menu->isVisible())
        return;
    m_last = menu;
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    m_menus << entries;
    m_positions << menu->pos();
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    answer(menu);
}

} // namespace hvtest
