/*
 * Implements the message boxes and the input query on top of Qt dialogs. MessageBox and MessageDlg
 * each turn their arguments into a list of ButtonSpec entries, an icon and an escape result, then
 * pass them to runBox. runBox logs the message, builds a TMessageBoxDialog, runs it modally and
 * maps the clicked button back to its result code. TMessageBoxDialog resizes itself after each of
 * Qt's own layout passes, using CaptionMinimumWidth so that the title fits. LogMessage reads its
 * environment variable on every call, so setting or clearing it affects the next box.
 */
#include "platform/forms/Dialogs.h"

#include "platform/forms/Form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hv::forms {

void LogMessage(const QString &caption, const QString &text)
{
    // An unset or empty variable means no logging, and no file is ever opened.
    const QByteArray path = qgetenv("HALVERN_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    QFile log(QString::fromLocal8Bit(path));
    // A log that cannot be opened is skipped without error, so the box is still shown.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = caption + QLatin1Char('\t') + text;
    // CR LF pairs are replaced first so each becomes one \n marker rather than two; for example
    // "a\r\nb" is logged as a\nb, not a\n\nb.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    // The trailing real newline keeps one message per line of the file, written as UTF-8.
    log.write(line.toUtf8() + '\n');
}

int CaptionMinimumWidth(const QString &caption)
{
    // Window managers draw titles in about this font, most of them bold; beside the
    // title sit the window's icon and up to three buttons.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // Example: a caption 200 pixels wide gives 200 + 24 + 84 + 24 = 332 pixels.
    const int icon = 24, buttons = 3 * 28, margins = 2 * 12;
    return QFontMetrics(font).horizontalAdvance(caption) + icon + buttons + margins;
}

} // namespace hv::forms

namespace {

// A message box that is at least as wide as its caption needs, and whose text keeps
// each of its lines whole (a path is never broken in the middle) as long as the line
// fits on the screen. Qt's box wraps any text wider than 500 pixels and leaves only a
// little room for the caption.
class TMessageBoxDialog : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Qt sizes the box its own way when it is shown and whenever its layout asks again;
    // each time, the box is then fitted here.
    bool event(QEvent *event) override
    {
        // The base class handles the event first, so Qt's own sizing has already run when fit
        // overrides it.
        const bool handled = QMessageBox::event(event);
        if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest
             || event->type() == QEvent::FontChange) && isVisible() && !m_fitting) {
            // fit changes word wrap and the fixed size, which raise further layout requests; the
            // flag keeps those from re-entering fit.
            m_fitting = true;
            fit();
            m_fitting = false;
        }
        return handled;
    }

private:
    bool m_fitting = false;

    void fit()
    {
        QLayout *grid = layout();
        // The label Qt's box puts its text in; if it is not found, the box keeps Qt's own size.
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!grid || !label)
            return;
        const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
        // 90% of the available width of the box's screen, else the primary screen, else 1000
        // pixels; a 1920-pixel screen gives 1728.
        const int limit = where ? where->availableGeometry().width() * 9 / 10 : 1000;

        // Measured unwrapped so that the minimum width is that of the longest line.
        label->setWordWrap(false);
        grid->activate();
        int wanted = grid->totalMinimumSize().width();
        if (wanted > limit) {
            // Too wide even for the screen: wrapped after all.
            label->setWordWrap(true);
            wanted = limit;
        }
        // The caption counts only up to the limit, and the box never becomes narrower than it
        // already is, so a later refit cannot shrink it.
        wanted = qMax(wanted, qMin(hv::forms::CaptionMinimumWidth(windowTitle()), limit));
        wanted = qMax(wanted, width());
        // Activated again so that the height reflects the wrap setting just chosen.
        grid->activate();
        const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(wanted)
                                                     : grid->totalMinimumSize().height();
        // Fixed size, so neither Qt's next pass nor the user changes it; the taller of the
        // height-for-width and the minimum height.
        setFixedSize(wanted, qMax(height, grid->totalMinimumSize().height()));
    }
};

// One button: the result runBox returns when it is clicked, its UTF-8 caption, and the Qt role
// that places it.
struct ButtonSpec {
    int result;
    const char *caption;
    QMessageBox::ButtonRole role;
};

constexpr ButtonSpec ok{IDOK, "確定", QMessageBox::AcceptRole};
constexpr ButtonSpec cancel{IDCANCEL, "取消", QMessageBox::RejectRole};
constexpr ButtonSpec abortB{IDABORT, "中止", QMessageBox::RejectRole};
constexpr ButtonSpec retry{IDRETRY, "重試", QMessageBox::AcceptRole};
constexpr ButtonSpec ignore{IDIGNORE, "略過", QMessageBox::AcceptRole};
constexpr ButtonSpec yes{IDYES, "是", QMessageBox::YesRole};
constexpr ButtonSpec no{IDNO, "否", QMessageBox::NoRole};

// defaultIndex counts into `buttons` in order; an index outside the list leaves Qt's choice. An
// escapeResult of 0 matches no button, so the box has no escape button.
int runBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
           const QList<ButtonSpec> &buttons, int defaultIndex, int escapeResult, QWidget *parent)
{
    const QString title = caption.isEmpty() ? hv::forms::ApplicationTitle() : caption;
    hv::forms::LogMessage(title, text);

    // Without a parent, the active window owns the box; when there is none either, the box has no
    // owner.
    QWidget *owner = parent ? parent : QApplication::activeWindow();
    TMessageBoxDialog box(icon, title, text, QMessageBox::NoButton, owner);
    // Plain text, so any markup in the message shows literally.
    box.setTextFormat(Qt::PlainText);
    // Above an owner that stays above the other windows (a progress window), so that
    // the box can be read.
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QList<QPair<QAbstractButton *, int>> made;
    for (const ButtonSpec &b : buttons) {
        QPushButton *button = box.addButton(QString::fromUtf8(b.caption), b.role);
        made.append({button, b.result});
    }
    if (defaultIndex >= 0 && defaultIndex < made.size())
        box.setDefaultButton(static_cast<QPushButton *>(made.at(defaultIndex).first));
    for (const auto &[button, result] : made)
        if (result == escapeResult)
            box.setEscapeButton(button);
    box.exec();
    for (const auto &[button, result] : made)
        if (box.clickedButton() == button)
            return result;
    // When no listed button is reported clicked, the escape result is returned, or IDCANCEL when
    // it is 0.
    return escapeResult ? escapeResult : IDCANCEL;
}

} // namespace

int MessageBox(const QString &text, const QString &caption, UINT flags, QWidget *parent)
{
    QList<ButtonSpec> buttons;
    int escape = IDCANCEL;
    // The low four bits choose the button set; MB_OK and any value not listed give a single OK
    // button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {ok, cancel}; break;
    // These sets have no Cancel, so escape 0 leaves them without an escape button.
    case MB_ABORTRETRYIGNORE: buttons = {abortB, retry, ignore}; escape = 0; break;
    case MB_YESNOCANCEL: buttons = {yes, no, cancel}; break;
    case MB_YESNO: buttons = {yes, no}; escape = 0; break;
    case MB_RETRYCANCEL: buttons = {retry, cancel}; break;
    default: buttons = {ok}; escape = IDOK; break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Bits 4 to 7 choose the icon; 0x10 also stands for MB_ICONERROR and MB_ICONSTOP.
    switch (flags & 0xF0) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    // Bits 8 to 11 give the default button's index: MB_DEFBUTTON2 (0x100) gives 1, the second
    // button. MB_DEFBUTTON3 with MB_YESNO gives 2, which runBox ignores.
    const int defaultIndex = int((flags & 0xF00) >> 8);
    return runBox(text, caption, icon, buttons, defaultIndex, escape, parent);
}

void ShowMessage(const QString &text)
{
    MessageBox(text, QString(), MB_OK);
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Indexed by TMsgDlgType in enum order; mtCustom's empty caption makes runBox use the
    // application's title.
    static const char *const captions[] = {"警告", "錯誤", "資訊", "確認", ""};
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Information, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    // The buttons appear in this fixed order whatever order the flags were combined in; mbOK |
    // mbCancel gives OK, then Cancel.
    QList<ButtonSpec> list;
    if (buttons & mbYes) list << yes;
    if (buttons & mbNo) list << no;
    if (buttons & mbOK) list << ok;
    if (buttons & mbCancel) list << cancel;
    if (buttons & mbAbort) list << abortB;
    if (buttons & mbRetry) list << retry;
    if (buttons & mbIgnore) list << ignore;
    if (list.isEmpty())
        list << ok;
    // Escape prefers Cancel, then No, then the first button: mbYes | mbNo gives IDNO, and mbAbort
    // | mbRetry gives IDABORT.
    const int escape = (buttons & mbCancel) ? IDCANCEL : (buttons & mbNo) ? IDNO : list.front().result;
    return runBox(text, QString::fromUtf8(captions[type]), icons[type], list, 0, escape, nullptr);
}

void ShowException(const std::exception &error)
{
    // The text is decoded as UTF-8, the form in which Exception keeps its message for what().
    MessageBox(QString::fromUtf8(error.what()), QString(), MB_OK | MB_ICONERROR);
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    // The dialog lives on the stack; its widgets are its children and go with it.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption.isEmpty() ? hv::forms::ApplicationTitle() : caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(prompt, &dialog);
    auto *edit = new QLineEdit(value, &dialog);
    // The whole starting value is selected, so typing replaces it.
    edit->selectAll();
    auto *box = new QDialogButtonBox(&dialog);
    box->addButton(QStringLiteral("確定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(box);
    edit->setFocus();
    // Cancel, Escape and closing the window all end without Accepted.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}
