#pragma once
// Plays an animated cursor: steps through its sequence at its rates and hands out the
// cursor of each step. With driveOverrideCursor on, the application's override cursor
// shows the animation while it runs.

#include "platform/system/AniCursor.h"

#include <QCursor>
#include <QList>
#include <QObject>
#include <QTimer>

namespace hv::sys {

class CursorAnimation : public QObject {
    Q_OBJECT
public:
    explicit CursorAnimation(const AnimatedCursor &cursor, QObject *parent = nullptr);
    ~CursorAnimation() override;

    int stepCount() const { return int(m_sequence.size()); }
    int currentStep() const { return m_step; }
    QCursor cursorAt(int step) const;
    QCursor currentCursor() const { return cursorAt(m_step); }
    // Time a step is shown, in milliseconds (a jiffy is 1/60 s; at least one jiffy).
    int intervalAt(int step) const;

    // When on, start() pushes the animation as the application's override cursor and
    // stop() takes it off again.
    void setDriveOverrideCursor(bool on) { m_driveOverride = on; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void cursorChanged(const QCursor &cursor);

private:
    void advance();
    void show();

    QList<QCursor> m_frames;
    QList<int> m_sequence;
    QList<int> m_rates;
    QTimer m_timer;
    int m_step = 0;
    bool m_running = false;
    bool m_driveOverride = false;
    bool m_overridePushed = false;
};

} // namespace hv::sys
