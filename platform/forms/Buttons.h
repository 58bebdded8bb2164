#pragma once
// Buttons with pictures: the bitmap button with its standard kinds and the flat speed
// button.

#include "platform/forms/StdCtrls.h"

#include <QToolButton>

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry,
                   bkIgnore, bkAll };
Q_DECLARE_METATYPE(TBitBtnKind)

class TBitBtn : public TButton {
    Q_OBJECT
    Q_PROPERTY(TBitBtnKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(QByteArray Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
public:
    explicit TBitBtn(QWidget *parent = nullptr);
    TBitBtnKind Kind() const { return m_kind; }
    // A kind gives the button its caption, modal result and default or cancel role, and
    // a picture of its meaning while no Glyph is set.
    void SetKind(TBitBtnKind kind);
    QByteArray Glyph() const { return m_glyph; }
    void SetGlyph(const QByteArray &data);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);

private:
    void showGlyph();
    TBitBtnKind m_kind = bkCustom;
    QByteArray m_glyph;
    int m_numGlyphs = 1;
};

class TSpeedButton : public QToolButton, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QByteArray Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
public:
    explicit TSpeedButton(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    QByteArray Glyph() const { return m_glyph; }
    void SetGlyph(const QByteArray &data);
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool on) { setAutoRaise(on); }
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return isChecked(); }
    void SetDown(bool on) { setChecked(on); }
    // Clicks the button as a user would.
    virtual void Click() { click(); }

    TNotifyEvent OnClick;

protected:
    // Runs OnClick; every click of the button, by the user or by code, comes here.
    // Buttons that frame their OnClick with work of their own override it.
    virtual void DoClick();

private:
    QByteArray m_glyph;
    int m_groupIndex = 0;
};
