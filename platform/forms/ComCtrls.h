#pragma once
// The progress bar and the up-down arrows.

#include "platform/component/Component.h"

#include <QProgressBar>
#include <QWidget>

#include <functional>

class QToolButton;

class TProgressBar : public QProgressBar, public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
public:
    explicit TProgressBar(QWidget *parent = nullptr);
    int Min() const { return minimum(); }
    void SetMin(int v) { setMinimum(v); }
    int Max() const { return maximum(); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    void SetPosition(int v) { setValue(qBound(minimum(), v, maximum())); }
};

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(QObject *Sender, TUDBtnType Button)>;

// A pair of arrows that step a number between Min and Max. With an Associate (an edit)
// the number is the edit's text: a click first takes the number the edit shows, steps
// it and writes it back, then runs OnClick.
class TUpDown : public QWidget, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QWidget *Associate READ Associate WRITE SetAssociate)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
public:
    explicit TUpDown(QWidget *parent = nullptr);
    QWidget *Associate() const { return m_associate; }
    void SetAssociate(QWidget *edit);
    int Min() const { return m_min; }
    void SetMin(int v) { m_min = v; }
    int Max() const { return m_max; }
    void SetMax(int v) { m_max = v; }
    int Position() const { return m_position; }
    void SetPosition(int v);
    int Increment() const { return m_increment; }
    void SetIncrement(int v) { m_increment = v; }

    // Steps as a click on the upper (btNext) or lower (btPrev) arrow does.
    void Click(TUDBtnType button);

    TUDClickEvent OnClick;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPosition();
    QWidget *m_associate = nullptr;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_increment = 1;
};
