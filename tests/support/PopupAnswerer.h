#pragma once
// Answers popup menus from a timer, as ModalAnswerer answers dialogs: a menu runs its
// own loop until it closes, so the test acts on it while it is shown.
//
//   hvtest::PopupAnswerer popup;
//   popup.choose("新增");                       // the next menu: click that entry
//   QTest::mousePress(label, Qt::RightButton);  // pops the menu up and waits for it
//   QVERIFY(popup.allAnswered());
//   popup.entries(0)                             // the entries the first menu showed

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace hvtest {

class PopupAnswerer : public QObject {
    Q_OBJECT
public:
    explicit PopupAnswerer(QObject *parent = nullptr);

    // Clicks the entry with that text in the next menu.
    PopupAnswerer &choose(const QString &text);
    // Closes the next menu without a choice.
    PopupAnswerer &dismiss();
    // Runs any code on the next menu (which it must close).
    PopupAnswerer &run(std::function<void(QMenu *menu)> action);

    bool allAnswered() const { return m_answers.empty(); }
    // The entries (action texts, separators as "-") of each menu answered, in order.
    const QList<QStringList> &menus() const { return m_menus; }
    // Where each menu answered appeared on the screen.
    const QList<QPoint> &positions() const { return m_positions; }

private:
    void poll();

    QTimer m_timer;
    std::deque<std::function<void(QMenu *)>> m_answers;
    QPointer<QMenu> m_last;
    QList<QStringList> m_menus;
    QList<QPoint> m_positions;
};

} // namespace hvtest
