#pragma once
// The library's image. Unlike the label it is adjustable at run time unless told
// otherwise (RunTimeAdj is true from creation): a TKwImageEdit attaches itself when the
// image is loaded and offers dragging, resizing, the dialog TKwImageAdjForm (which also
// loads and saves the picture), copies and the menu of KwImageAdjMenu. ShowFrame shows
// the controller's dotted red frame also outside adjust mode.

#include "library/kwdbctrls/KwImageEdit.h"
#include "platform/forms/ExtCtrls.h"

#include <QPointer>

class TKwImage : public TImage {
    Q_OBJECT
public:
    // The menu entries of the adjustment controller (a set; the bit order is the
    // controller's).
    enum TKwImageAdjMenuItem {
        iaNew = 0x1, iaDelete = 0x2, iaEdit = 0x4, iaBringToFront = 0x8, iaSendToBack = 0x10,
        iaField = 0x20
    };
    Q_DECLARE_FLAGS(TKwImageAdjMenu, TKwImageAdjMenuItem)
    Q_FLAG(TKwImageAdjMenu)

private:
    Q_PROPERTY(QString LinkField READ LinkField WRITE SetLinkField)
    Q_PROPERTY(bool ShowFrame READ ShowFrame WRITE SetShowFrame)
    Q_PROPERTY(TKwImageAdjMenu KwImageAdjMenu READ KwImageAdjMenu WRITE SetKwImageAdjMenu)
    Q_PROPERTY(bool PostWM_Paint READ PostWM_Paint WRITE SetPostWM_Paint)
    Q_PROPERTY(bool RunTimeAdj READ RunTimeAdj WRITE SetRunTimeAdj)

public:
    explicit TKwImage(QWidget *parent = nullptr);

    // A field name the user may attach through the menu; the library keeps it only.
    QString LinkField() const { return m_linkField; }
    void SetLinkField(const QString &field) { m_linkField = field; }
    bool ShowFrame() const { return m_showFrame; }
    void SetShowFrame(bool on);
    TKwImageAdjMenu KwImageAdjMenu() const { return m_adjMenu; }
    void SetKwImageAdjMenu(TKwImageAdjMenu entries) { m_adjMenu = entries; }
    // After the image is sent to the back, its form is repainted.
    bool PostWM_Paint() const { return m_postPaint; }
    void SetPostWM_Paint(bool on) { m_postPaint = on; }
    bool RunTimeAdj() const { return m_runTimeAdj; }
    void SetRunTimeAdj(bool on) { m_runTimeAdj = on; }

    // With RunTimeAdj, attaches the image's adjustment controller (once).
    void Loaded() override;
    // The attached controller, or nullptr.
    TKwImageEdit *AdjustEdit() const { return m_adjustEdit; }

private:
    QString m_linkField;
    bool m_showFrame = false;
    TKwImageAdjMenu m_adjMenu;
    bool m_postPaint = false;
    bool m_runTimeAdj = true;
    QPointer<TKwImageEdit> m_adjustEdit;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TKwImage::TKwImageAdjMenu)
