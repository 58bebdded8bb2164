#pragma once
// What every control of a form shares: alignment within its parent, text alignment,
// shift states of key and mouse events, and the common event types.

#include "platform/component/Component.h"

#include <QChar>
#include <QFlags>
#include <QKeyEvent>
#include <QMetaType>
#include <QObject>
#include <QWidget>

#include <functional>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_DECLARE_METATYPE(TAlign)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_DECLARE_METATYPE(TAlignment)

enum TShiftStateFlag { ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10,
                       ssMiddle = 0x20, ssDouble = 0x40 };
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using Word = quint16;
using TKeyEvent = std::function<void(QObject *Sender, Word &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
using TMouseEvent = std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;

namespace hv::forms {

TAlign AlignOf(const QWidget *control);
// Sets a control's alignment and lays out its parent's aligned controls again.
void SetAlign(QWidget *control, TAlign align);
// Lays out the aligned children of `parent` in the order Windows does: top, bottom,
// left, right, then client, each in creation order.
void AlignControls(QWidget *parent);

Qt::Alignment ToQtAlignment(TAlignment alignment);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});
// Windows virtual-key code for a Qt key (VK_RETURN 13, VK_ESCAPE 27, VK_F1 112 ...); 0
// for keys without one.
Word VirtualKeyOf(int qtKey);

// The character a key press gives as the system's controls see it: Return is #13,
// Escape #27, Backspace #8, Tab #9; a null QChar for keys without one.
QChar KeyCharOf(const QKeyEvent *event);

// Runs a control's OnKeyDown and OnKeyPress for a key press, with their var
// parameters: a key set to 0 (or a null character) swallows the press; a changed
// character is delivered to `deliver` in place of the original. Returns true when the
// press was handled here and must not reach the control's own handling.
bool DispatchKeyPress(QObject *sender, QKeyEvent *event, const TKeyEvent &onKeyDown,
                      const TKeyPressEvent &onKeyPress,
                      const std::function<void(QKeyEvent *)> &deliver);

} // namespace hv::forms
