#pragma once
// The library's label. It can colour its text while the mouse is over it, and, with
// RunTimeAdj, the user can restyle it while the program runs: a TKwLabelEdit attaches
// itself when the label is loaded and offers dragging, resizing, the dialog
// TKwLabelAdjForm and the menu of KwLabelAdjMenu. What the user changes lives in the
// label itself; it outlasts the form only when the form's layout is stored.

#include "library/kwdbctrls/KwLabelEdit.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"

#include <QPointer>

class TKwLabel : public TLabel {
    Q_OBJECT
public:
    // The menu entries of the adjustment controller (a set; the bit order is the
    // controller's).
    enum TKwLabelAdjMenuItem {
        laNew = 0x1, laDelete = 0x2, laEdit = 0x4, laBringToFront = 0x8, laSendToBack = 0x10,
        laField = 0x20
    };
    Q_DECLARE_FLAGS(TKwLabelAdjMenu, TKwLabelAdjMenuItem)
    Q_FLAG(TKwLabelAdjMenu)

private:
    Q_PROPERTY(QString LinkField READ LinkField WRITE SetLinkField)
    Q_PROPERTY(TKwLabelAdjMenu KwLabelAdjMenu READ KwLabelAdjMenu WRITE SetKwLabelAdjMenu)
    Q_PROPERTY(bool PostWM_Paint READ PostWM_Paint WRITE SetPostWM_Paint)
    Q_PROPERTY(bool RunTimeAdj READ RunTimeAdj WRITE SetRunTimeAdj)
    Q_PROPERTY(bool EnabledELColor READ EnabledELColor WRITE SetEnabledELColor)
    Q_PROPERTY(TColor EnterColor READ EnterColor WRITE SetEnterColor)

public:
    explicit TKwLabel(QWidget *parent = nullptr);

    // A field name the user may attach through the menu; the library keeps it only.
    QString LinkField() const { return m_linkField; }
    void SetLinkField(const QString &field) { m_linkField = field; }
    TKwLabelAdjMenu KwLabelAdjMenu() const { return m_adjMenu; }
    void SetKwLabelAdjMenu(TKwLabelAdjMenu entries) { m_adjMenu = entries; }
    // After the label is sent to the back, its form is repainted.
    bool PostWM_Paint() const { return m_postPaint; }
    void SetPostWM_Paint(bool on) { m_postPaint = on; }
    bool RunTimeAdj() const { return m_runTimeAdj; }
    void SetRunTimeAdj(bool on) { m_runTimeAdj = on; }
    // Colour the text with EnterColor while the mouse is over the label.
    bool EnabledELColor() const { return m_enabledELColor; }
    void SetEnabledELColor(bool on) { m_enabledELColor = on; }
    TColor EnterColor() const { return m_enterColor; }
    void SetEnterColor(TColor color) { m_enterColor = color; }

    // The font colour the label shows.
    TColor FontColor() const;
    void SetFontColor(TColor color);

    // With RunTimeAdj, attaches the label's adjustment controller (once).
    void Loaded() override;
    // The attached controller, or nullptr.
    TKwLabelEdit *AdjustEdit() const { return m_adjustEdit; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_linkField;
    TKwLabelAdjMenu m_adjMenu;
    bool m_postPaint = false;
    bool m_runTimeAdj = false;
    bool m_enabledELColor = false;
    TColor m_enterColor = clBlack;
    TColor m_savedColor = clWindowText; // the text colour when the mouse entered
    QPointer<TKwLabelEdit> m_adjustEdit;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TKwLabel::TKwLabelAdjMenu)
