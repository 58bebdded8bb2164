#pragma once
// The list popup of a pick-list edit (TKwDBCEdit with ListValue): a borderless list
// under the edit that follows the mouse, takes the picked item into the edit and tells
// the edit with WM_KWNOTIFY. It does not block, and frees itself when it closes (Esc, a
// click outside, the pointer leaving the list).

#include "library/kwdbctrls/KwDBCEdit.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

#include <QPointer>

class TListSelectForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
public:
    explicit TListSelectForm(QWidget *owner = nullptr);

    TListBox *ListBox1 = nullptr;
    // The edit that receives the pick; the popup closes when it goes.
    QPointer<TKwDBCEdit> Edit;

    // Height of one list item in pixels.
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height) { m_itemHeight = height; }

    // Takes the item at Row into the edit (see the unit's header) and closes.
    void PickItem(int Row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_itemHeight = 15;
};

// The popup's height for Count items: Count item heights, at most 200 pixels (4 item
// heights for an empty list), plus 2 for the frame.
int ListSelectHeight(int Count, int ItemHeight);

// Opens the popup with a copy of Items, Current selected: Left and Width as given, its
// top 1 pixel above Bottom (the edit's bottom edge on the screen), or above the edit
// when the screen has no room below. Returns the popup, already shown.
TListSelectForm *ShowListSelect(const QStringList &Items, const QString &Current, int Left,
                                TKwDBCEdit *Edit, int Width, int Bottom);
