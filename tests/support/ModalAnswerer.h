#pragma once
// Answers modal dialogs from a timer, so that a test can drive code that opens
// message boxes, input queries and modal forms and waits for them.
//
//   hvtest::ModalAnswerer answers;
//   answers.type("1234").click("確定");      // first dialog: type, then press OK
//   answers.click("取消");                   // second dialog: press Cancel
//   bool ok = InputText(...);                // opens both dialogs in turn
//   QVERIFY(answers.allAnswered());
//
// Each answer waits for a modal widget that it has not answered yet, then runs its
// steps. Texts shown by the dialogs are recorded in `seen()`.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

class QFileDialog;

namespace hvtest {

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject *parent = nullptr);

    // Starts a new answer for the next modal dialog and adds a step to it.
    // The steps of one answer run in the order given.
    ModalAnswerer &next();
    // Types `text` into the dialog's focused line edit (or its first one), replacing
    // what was there.
    ModalAnswerer &type(const QString &text);
    // Clicks the button whose text (without '&' accelerators) is `caption`, or whose
    // object name is `caption`, and closes the answer.
    ModalAnswerer &click(const QString &caption);
    // Sends a key to the dialog's focus widget and closes the answer.
    ModalAnswerer &key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Runs any code on the dialog and closes the answer.
    ModalAnswerer &run(std::function<void(QWidget *dialog)> action);

    bool allAnswered() const { return m_answers.empty() && !m_open; }
    // Window title and visible label texts of every dialog answered, "title\ttext".
    const QStringList &seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Answer {
        std::vector<std::function<void(QWidget *)>> steps;
    };
    void poll();
    Answer &current();

    QTimer m_timer;
    std::deque<Answer> m_answers;
    bool m_open = false; // the last answer still takes steps
    QPointer<QWidget> m_lastAnswered;
    QStringList m_seen;
};

// The visible text of a dialog: its labels joined by line breaks.
QString dialogText(QWidget *dialog);

// Chooses `path` in a Qt file dialog and accepts it, as a user typing the name would.
// QFileDialog::selectFile leaves the name box alone while it has the focus, which the
// dialog may or may not have been given yet, so the name is also written into the box.
void acceptFile(QFileDialog *dialog, const QString &path);

} // namespace hvtest
