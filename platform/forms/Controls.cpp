/*
 * Helpers shared by the form controls: anchoring children to the edges of their parent, mapping
 * text alignment, shift states and keys to the class library's values, and running a control's
 * key-down and key-press handlers. SetAlign stores the alignment as a dynamic property, installs
 * one AlignWatcher on the parent and lays the parent out. From then on, the watcher reruns
 * AlignControls on the parent's resizes, layout requests, child removals and shows.
 */
#include "platform/forms/Controls.h"

#include <QEvent>
#include <QVariant>

namespace hv::forms {
namespace {

// Watches a parent with aligned children and lays them out when it is resized or a
// child is shown, hidden, added or removed.
class AlignWatcher : public QObject {
public:
    explicit AlignWatcher(QObject *parent) : QObject(parent) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::ChildRemoved:
        case QEvent::Show:
            AlignControls(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

void watch(QWidget *parent)
{
    // The flag keeps to one watcher per parent however many children get aligned; the watcher is a
    // child of the parent and goes with it.
    if (parent->property("hv_alignWatcher").toBool())
        return;
    parent->setProperty("hv_alignWatcher", true);
    parent->installEventFilter(new AlignWatcher(parent));
}

} // namespace

TAlign AlignOf(const QWidget *control)
{
    // A control never given an alignment has no property, which reads as 0, alNone.
    return TAlign(control->property("hv_align").toInt());
}

void SetAlign(QWidget *control, TAlign align)
{
    control->setProperty("hv_align", int(align));
    if (QWidget *parent = control->parentWidget()) {
        watch(parent);
        AlignControls(parent);
    }
}

void AlignControls(QWidget *parent)
{
    // Each pass cuts its children's strip off the remaining rectangle. With a 200×100 contents
    // rect, a 20-high top child gets (0,0,200,20) and rest starts at y 20. A 10-high bottom child
    // then gets y 99+1-10 = 90, since QRect's bottom is inclusive, and rest ends at 89. An
    // alClient child finally fills (0,20,200,70).
    QRect rest = parent->contentsRect();
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget *c : children) {
            // Windows, hidden children and alNone children are never moved; alNone has no pass.
            if (c->isWindow() || c->isHidden() || AlignOf(c) != pass)
                continue;
            QRect g = c->geometry();
            switch (pass) {
            case alTop:
                g = QRect(rest.left(), rest.top(), rest.width(), g.height());
                rest.setTop(rest.top() + g.height());
                break;
            case alBottom:
                g = QRect(rest.left(), rest.bottom() + 1 - g.height(), rest.width(), g.height());
                rest.setBottom(rest.bottom() - g.height());
                break;
            case alLeft:
                g = QRect(rest.left(), rest.top(), g.width(), rest.height());
                rest.setLeft(rest.left() + g.width());
                break;
            case alRight:
                g = QRect(rest.right() + 1 - g.width(), rest.top(), g.width(), rest.height());
                rest.setRight(rest.right() - g.width());
                break;
            case alClient:
                g = rest;
                break;
            case alNone:
                break;
            }
            // Unchanged geometry is not set again, so a layout run does not move or resize
            // anything needlessly.
            if (c->geometry() != g)
                c->setGeometry(g);
        }
    }
}

Qt::Alignment ToQtAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

Word VirtualKeyOf(int key)
{
    // Qt's codes for digits and letters equal their character codes, which are also their
    // virtual-key codes; function keys count up from 112, so F5 gives 116.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return Word(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return Word(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return Word(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Slash: return 191;
    case Qt::Key_Equal: return 187;
    default: return 0;
    }
}

QChar KeyCharOf(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(27);
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Tab: return QChar(9);
    default: break;
    }
    const QString text = event->text();
    // Other control characters give null: the text of Ctrl+A is character 1, so it has none.
    return text.isEmpty() || text.front().unicode() < 0x20 ? QChar() : text.front();
}

bool DispatchKeyPress(QObject *sender, QKeyEvent *event, const TKeyEvent &onKeyDown,
                      const TKeyPressEvent &onKeyPress,
                      const std::function<void(QKeyEvent *)> &deliver)
{
    if (onKeyDown) {
        Word key = VirtualKeyOf(event->key());
        onKeyDown(sender, key, ShiftStateOf(event->modifiers()));
        // A zero Key, whether set by the handler or given by a key without a code, ends the press
        // here, before OnKeyPress.
        if (key == 0)
            return true;
    }
    if (onKeyPress) {
        const QChar original = KeyCharOf(event);
        // Without a character, the press goes on to the control untouched.
        if (original.isNull())
            return false;
        QChar key = original;
        onKeyPress(sender, key);
        if (key.isNull())
            return true;
        if (key != original) {
            int qtKey = 0;
            // Enter, Escape and Backspace are sent as their Qt keys with no text. Any other
            // character goes as text with key 0, so turning 'a' into 'A' delivers an event with
            // text "A".
            if (key.unicode() == 13)
                qtKey = Qt::Key_Return;
            else if (key.unicode() == 27)
                qtKey = Qt::Key_Escape;
            else if (key.unicode() == 8)
                qtKey = Qt::Key_Backspace;
            QKeyEvent changed(QEvent::KeyPress, qtKey, event->modifiers(),
                              qtKey ? QString() : QString(key));
            deliver(&changed);
            return true;
        }
    }
    return false;
}

} // namespace hv::forms
