/*
 * Declares the controls as Qt widgets or objects that are also components, with design properties
 * exposed through Q_PROPERTY so that they can be set by name. Each setter in the implementation
 * reapplies the visual state at once. The enumerations are declared as metatypes so that their
 * values can be held in QVariant, as property values must be. Events are plain handler fields that
 * stay empty until assigned.
 */
#pragma once
// Panels, images, bevels and timers.

#include "platform/component/Component.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Messages.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

// bvSpace is accepted but draws no frame.
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
Q_DECLARE_METATYPE(TPanelBevel)

class TPanel : public QFrame, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
public:
    // Starts with a raised outer bevel 1 pixel wide, no inner bevel and a centred caption.
    explicit TPanel(QWidget *parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    TPanelBevel BevelInner() const { return m_inner; }
    void SetBevelInner(TPanelBevel bevel);
    TPanelBevel BevelOuter() const { return m_outer; }
    void SetBevelOuter(TPanelBevel bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    // The band between the outer and the inner bevel; aligned controls stay inside it.
    int BorderWidth() const { return m_borderWidth; }
    // Values below 0 are stored as 0.
    void SetBorderWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);

    // Each handler is called with the panel as sender; an empty handler is skipped.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateFrame();
    QString m_caption;
    TPanelBevel m_inner = bvNone;
    TPanelBevel m_outer = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TAlignment m_alignment = taCenter;
};

class TImage : public QLabel, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QByteArray Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    explicit TImage(QWidget *parent = nullptr);
    // The picture as stored: the bytes of an image file (PNG, BMP, JPEG ...).
    QByteArray Picture() const { return m_picture; }
    void SetPicture(const QByteArray &data);
    bool LoadFromFile(const QString &fileName);
    // The decoded picture; null when the bytes are empty or do not decode.
    QPixmap Pixmap() const { return m_pixmap; }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool on);
    bool Center() const { return m_center; }
    void SetCenter(bool on);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on) { m_transparent = on; }
    bool AutoSize() const { return m_autoSize; }
    // Ignored while Stretch is on.
    void SetAutoSize(bool on);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    // Called with the shift state and position only, without a button.
    TMouseMoveEvent OnMouseMove;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showPicture();
    QByteArray m_picture;
    QPixmap m_pixmap;
    bool m_stretch = false;
    bool m_center = false;
    bool m_transparent = false;
    bool m_autoSize = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
Q_DECLARE_METATYPE(TBevelShape)
enum TBevelStyle { bsLowered, bsRaised };
Q_DECLARE_METATYPE(TBevelStyle)

class TBevel : public QFrame, public TComponent {
    Q_OBJECT
    Q_PROPERTY(TBevelShape Shape READ Shape WRITE SetShape)
    Q_PROPERTY(TBevelStyle Style READ Style WRITE SetStyle)
public:
    explicit TBevel(QWidget *parent = nullptr);
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle style);

private:
    void updateFrame();
    // A lowered box until the design says otherwise.
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

class TTimer : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    // Enabled by default with a 1000 ms interval, but it starts only once the event loop runs, or
    // in Loaded.
    explicit TTimer(QObject *parent = nullptr);
    int Interval() const { return m_timer.interval(); }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

    TNotifyEvent OnTimer;

protected:
    // Reading a design suppresses starting through IsLoading, so the timer's state is recomputed
    // once the design is read.
    void Loaded() override { update(); }

private:
    void update();
    QTimer m_timer;
    bool m_enabled = true;
};
