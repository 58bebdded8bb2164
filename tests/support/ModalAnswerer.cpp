#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace hvtest {

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
    // A dialog shown again (a form run modally twice) is a new dialog to answer.
    qApp->installEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_lastAnswered)
        m_lastAnswered = nullptr;
    return false;
}

ModalAnswerer::Answer &ModalAnswerer::current()
{
    if (!m_open) {
        m_answers.emplace_back();
        m_open = true;
    }
    return m_answers.back();
}

ModalAnswerer &ModalAnswerer::next()
{
    m_open = false;
    current();
    return *this;
}

ModalAnswerer &ModalAnswerer::type(const QString &text)
{
    current().steps.push_back([text](QWidget *dialog) {
        QLineEdit *edit = qobject_cast<QLineEdit *>(dialog->focusWidget());
        if (!edit)
            edit = dialog->findChild<QLineEdit *>();
        if (edit) {
            edit->selectAll();
            edit->setText(text);
        }
    });
    return *this;
}

static QString plainCaption(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Runs `action` on `target` once the answer's timer call has returned. A click or key
// may open another modal dialog (a button whose handler shows a message box); run from
// the timer call, its loop would keep the timer from firing again, and the dialog could
// never be answered.
static void deliverLater(QWidget *target, std::function<void(QWidget *)> action)
{
    QMetaObject::invokeMethod(
        target,
        [target = QPointer<QWidget>(target), action = std::move(action)] {
            if (target)
                action(target);
        },
        Qt::QueuedConnection);
}

ModalAnswerer &ModalAnswerer::click(const QString &caption)
{
    current().steps.push_back([caption](QWidget *dialog) {
        const auto buttons = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (plainCaption(b->text()) == caption || b->objectName() == caption) {
                deliverLater(b, [](QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); });
                return;
            }
        }
        qWarning("ModalAnswerer: no button \"%s\" in the dialog", qPrintable(caption));
    });
    m_open = false;
    return *this;
}

ModalAnswerer &ModalAnswerer::key(int key, Qt::KeyboardModifiers modifiers)
{
    current().steps.push_back([key, modifiers](QWidget *dialog) {
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        deliverLater(target, [key, modifiers](QWidget *widget) {
            QTest::keyClick(widget, Qt::Key(key), modifiers);
        });
    });
    m_open = false;
    return *this;
}

ModalAnswerer &ModalAnswerer::run(std::function<void(QWidget *)> action)
{
    current().steps.push_back(std::move(action));
    m_open = false;
    return *this;
}

QString dialogText(QWidget *dialog)
{
    QStringList texts;
    const auto labels = dialog->findChildren<QLabel *>();
    for (QLabel *l : labels)
        if (!l->text().isEmpty())
            texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

void acceptFile(QFileDialog *dialog, const QString &path)
{
    // selectFile also clears the list's selection, which would otherwise win over the
    // name box.
    dialog->selectFile(path);
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    QMetaObject::invokeMethod(dialog, "accept");
}

void ModalAnswerer::poll()
{
    if (m_answers.empty() || (m_open && m_answers.size() == 1 && m_answers.front().steps.empty()))
        return;
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || dialog == m_lastAnswered || !dialog->isVisible())
        return;
    m_lastAnswered = dialog;
    if (m_answers.size() == 1)
        m_open = false;
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    m_seen << dialog->windowTitle() + QLatin1Char('\t') + dialogText(dialog);
    for (auto &step : answer.steps) {
        if (!dialog)
            break;
        step(dialog);
    }
}

} // namespace hvtest
