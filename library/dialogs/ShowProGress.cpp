#include "library/dialogs/ShowProGress.h"

#include "library/kwdbctrls/KwDBCtrls.h"

#include <QApplication>
#include <QBuffer>
#include <QStyle>

static void initShowProGressResources()
{
    Q_INIT_RESOURCE(ShowProGress);
}

namespace {

QByteArray closeGlyph()
{
    const QPixmap pixmap =
        QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(16, 16);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return png;
}

} // namespace

TShowProGressForm::TShowProGressForm(QWidget *owner)
    : TForm(owner)
{
    initShowProGressResources();
    hv::forms::RegisterStandardClasses();
    // The library's own controls are made here, so the design reuses them whatever
    // classes the program has registered.
    KwLabel1 = new TKwLabel(this);
    KwLabel1->setObjectName(QStringLiteral("KwLabel1"));
    KwLabel2 = new TKwLabel(this);
    KwLabel2->setObjectName(QStringLiteral("KwLabel2"));
    KwDBButton1 = new TKwDBButton(this);
    KwDBButton1->setObjectName(QStringLiteral("KwDBButton1"));
    Handlers().Define("KwDBButton1Click", this, &TShowProGressForm::KwDBButton1Click);
    ReadDesign(QStringLiteral(":/library/dialogs/ShowProGress.dfm"));
    ProgressBar1 = Component<TProgressBar>(QStringLiteral("ProgressBar1"));
    KwDBButton1->setCursor(Qt::PointingHandCursor);
    KwDBButton1->SetGlyph(closeGlyph());
    // No border icons; above the other windows; gone for good once closed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, true);
}

void TShowProGressForm::SetNotifyWindow(QObject *window)
{
    m_notifyWindow = window;
    KwDBButton1->setVisible(window != nullptr);
}

QString TShowProGressForm::messageText(LPARAM lParam)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(lParam));
}

void TShowProGressForm::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_PROGRESSCLOSE:
        Close();
        break;
    case WM_PROGRESSPOS:
    case WM_PROGRESSMAX:
        if (Message.Msg == WM_PROGRESSPOS)
            ProgressBar1->SetPosition(int(Message.WParam));
        else
            ProgressBar1->SetMax(int(Message.WParam));
        if (Message.LParam != 0)
            KwLabel2->SetCaption(messageText(Message.LParam));
        repaint();
        break;
    default:
        TForm::WndProc(Message);
        break;
    }
}

void TShowProGressForm::keyPressEvent(QKeyEvent *event)
{
    // The window itself usually has the focus, so the key is seen here rather than
    // through the form's key preview.
    Word key = hv::forms::VirtualKeyOf(event->key());
    FormKeyDown(this, key, hv::forms::ShiftStateOf(event->modifiers()));
    if (key == 0)
        return;
    TForm::keyPressEvent(event);
}

void TShowProGressForm::FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    if (Key == 27) {
        PostClick(KwDBButton1);
        Key = 0;
    }
}

void TShowProGressForm::KwDBButton1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (m_notifyWindow)
        PostMessage(m_notifyWindow, WM_PROGRESSCLOSE, 0, 0);
    Close();
}

QObject *ShowProgress(const QString &Caption, const QString &Line1, const QString &Line2,
                      int Max, int Min, int Step, int Position, QObject *NotifyWindow)
{
    UseRunCursor();
    auto *form = new TShowProGressForm();
    form->SetCaption(Caption);
    form->KwLabel1->SetCaption(Line1);
    form->KwLabel2->SetCaption(Line2);
    form->ProgressBar1->SetMax(Max);
    form->ProgressBar1->SetMin(Min);
    form->SetStep(Step);
    form->ProgressBar1->SetPosition(Position);
    form->SetNotifyWindow(NotifyWindow);
    form->Show();
    return form;
}
