#include "platform/forms/Buttons.h"

#include "platform/forms/Form.h"

#include <QPixmap>

TBitBtn::TBitBtn(QWidget *parent) : TButton(parent) {}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    struct KindInfo {
        const char *caption;
        int result;
        bool isDefault;
        bool isCancel;
    };
    static const KindInfo kinds[] = {
        {"", mrNone, false, false},        // bkCustom
        {"確定", mrOk, true, false},        // bkOK
        {"取消", mrCancel, false, true},    // bkCancel
        {"說明", mrNone, false, false},     // bkHelp
        {"是", mrYes, true, false},         // bkYes
        {"否", mrNo, false, true},          // bkNo
        {"關閉", mrNone, false, false},     // bkClose
        {"中止", mrAbort, false, false},    // bkAbort
        {"重試", mrRetry, false, false},    // bkRetry
        {"略過", mrIgnore, false, false},   // bkIgnore
        {"全部", mrAll, false, false},      // bkAll
    };
    if (kind == bkCustom)
        return;
    const KindInfo &k = kinds[kind];
    if (!IsLoading() || Caption().isEmpty())
        SetCaption(QString::fromUtf8(k.caption));
    SetModalResult(k.result);
    SetDefault(k.isDefault);
    SetCancel(k.isCancel);
}

void TBitBtn::SetGlyph(const QByteArray &data)
{
    m_glyph = data;
    showGlyph();
}

void TBitBtn::SetNumGlyphs(int n)
{
    m_numGlyphs = qMax(1, n);
    showGlyph();
}

void TBitBtn::showGlyph()
{
    QPixmap pix;
    if (!m_glyph.isEmpty() && pix.loadFromData(m_glyph)) {
        // A glyph strip holds the up, disabled, down ... images side by side.
        if (m_numGlyphs > 1)
            pix = pix.copy(0, 0, pix.width() / m_numGlyphs, pix.height());
        setIcon(QIcon(pix));
        setIconSize(pix.size());
    } else {
        setIcon(QIcon());
    }
}

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { DoClick(); });
}

void TSpeedButton::DoClick()
{
    if (OnClick)
        OnClick(this);
}

void TSpeedButton::SetGlyph(const QByteArray &data)
{
    m_glyph = data;
    QPixmap pix;
    if (!data.isEmpty() && pix.loadFromData(data)) {
        setIcon(QIcon(pix));
        setIconSize(pix.size());
    } else {
        setIcon(QIcon());
    }
}

void TSpeedButton::SetGroupIndex(int index)
{
    m_groupIndex = index;
    setCheckable(index != 0);
}
