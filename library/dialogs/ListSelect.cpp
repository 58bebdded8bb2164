/*
 * Shows a non-modal pick list for a TKwDBCEdit that deletes itself on close. ShowListSelect builds
 * the form, copies the items, font and base colour from the edit, sizes and places it, then shows
 * it. The event filter on the list and its viewport turns hover into the current row, and a click
 * or Enter into PickItem, which writes the row into the edit and closes. Esc, losing activation,
 * the pointer leaving or the edit being destroyed also close it, and WA_DeleteOnClose deletes it.
 */
#include "library/dialogs/ListSelect.h"

#include "library/kwdbctrls/PanelProtocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

static void initListSelectResources()
{
    Q_INIT_RESOURCE(ListSelect);
}

TListSelectForm::TListSelectForm(QWidget *owner) : TForm(owner)
{
    initListSelectResources();
    hv::forms::RegisterStandardClasses();
    ReadDesign(QStringLiteral(":/library/dialogs/ListSelect.dfm"));
    ListBox1 = Component<TListBox>(QStringLiteral("ListBox1"));
    Q_ASSERT(ListBox1);
    // Qt::Popup makes a click outside close the window. Mouse tracking delivers MouseMove without
    // a pressed button, which hover selection needs.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, true);
    ListBox1->setMouseTracking(true);
    ListBox1->viewport()->setMouseTracking(true);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setFrameShape(QFrame::Box);
    ListBox1->setLineWidth(1);
    // Mouse events arrive at the viewport and keys at the list, so both are filtered.
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
}

void TListSelectForm::PickItem(int Row)
{
    // A read-only edit is left alone when its current row is picked again. An out-of-range row,
    // such as -1 when nothing is current, only closes.
    if (Edit && Row >= 0 && Row < ListBox1->count()
        && !(Edit->ReadOnly() && Row == Edit->ItemIndex())) {
        Edit->SetItemIndex(Row);
        PostMessage(Edit, WM_KWNOTIFY, 0, 0);
    }
    close();
}

bool TListSelectForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool onList = watched == ListBox1 || watched == ListBox1->viewport();
    if (onList) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto *move = static_cast<QMouseEvent *>(event);
            const int row = ListBox1->row(ListBox1->itemAt(move->position().toPoint()));
            if (row >= 0)
                ListBox1->setCurrentRow(row);
            return false;
        }
        case QEvent::MouseButtonPress:
            if (watched == ListBox1->viewport()) {
                const auto *press = static_cast<QMouseEvent *>(event);
                if (QListWidgetItem *item = ListBox1->itemAt(press->position().toPoint()))
                    ListBox1->setCurrentItem(item);
                PickItem(ListBox1->currentRow());
                return true;
            }
            return false;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (ListBox1->currentRow() >= 0)
                    PickItem(ListBox1->currentRow());
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                close();
                return true;
            }
            return false;
        }
        case QEvent::Leave:
            // Only the list's own Leave closes; the viewport also gets Leave when the pointer
            // moves onto the list's frame.
            if (watched == ListBox1)
                close();
            return false;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TListSelectForm::changeEvent(QEvent *event)
{
    TForm::changeEvent(event);
    // Another window becoming active closes the popup, so it does not stay open after focus moves.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        close();
}

int ListSelectHeight(int Count, int ItemHeight)
{
    // Five items of 15 pixels give 77; twenty give 300, capped to 200, so 202; none give 60 + 2 =
    // 62.
    const int list = Count > 0 ? qMin(Count * ItemHeight, 200) : 4 * ItemHeight;
    return list + 2;
}

TListSelectForm *ShowListSelect(const QStringList &Items, const QString &Current, int Left,
                                TKwDBCEdit *Edit, int Width, int Bottom)
{
    auto *form = new TListSelectForm;
    form->Edit = Edit;
    if (Edit) {
        QObject::connect(Edit, &QObject::destroyed, form, &QWidget::close);
        QPalette palette = form->ListBox1->palette();
        palette.setColor(QPalette::Base, Edit->palette().color(QPalette::Base));
        form->ListBox1->setPalette(palette);
        form->ListBox1->setFont(Edit->font());
    }
    form->ListBox1->SetItems(Items);
    for (int i = 0; i < form->ListBox1->count(); ++i)
        form->ListBox1->item(i)->setSizeHint(QSize(0, form->ItemHeight()));
    // indexOf gives -1 when Current is not among the items, which leaves no row current.
    form->ListBox1->setCurrentRow(int(Items.indexOf(Current)));

    const int height = ListSelectHeight(int(Items.size()), form->ItemHeight());
    int top = Bottom - 1;
    QScreen *screen = Edit ? Edit->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    // When the popup plus 5 pixels would pass the screen's bottom, it goes above the edit. With no
    // screen the height is 0, so it always goes above.
    if (screenHeight < Bottom + height + 5) {
        const int editTop = Edit ? Edit->mapToGlobal(QPoint(0, 0)).y() : Bottom;
        top = editTop - height - 6;
    }
    form->setGeometry(Left, top, Width, height);
    form->show();
    form->activateWindow();
    form->ListBox1->setFocus(Qt::PopupFocusReason);
    return form;
}
