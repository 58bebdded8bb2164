/*
 * Plays an AnimatedCursor by building one QCursor per frame and walking the sequence with a
 * single-shot timer. Each time the timer fires, advance() moves to the next step, and show() emits
 * cursorChanged and rearms the timer with that step's interval. start() resets to step 0 and may
 * push an application override cursor, which show() then updates. stop() and the destructor remove
 * the override again.
 */
#include "platform/system/CursorAnimation.h"

#include <QGuiApplication>
#include <QPixmap>

#include <limits>

namespace hv::sys {

CursorAnimation::CursorAnimation(const AnimatedCursor &cursor, QObject *parent)
    : QObject(parent), m_sequence(cursor.sequence), m_rates(cursor.ratesJiffies)
{
    for (const CursorFrame &frame : cursor.frames)
        m_frames.append(QCursor(QPixmap::fromImage(frame.image), frame.hotSpot.x(), frame.hotSpot.y()));
    // Keep only steps that name a frame, so that a step always has a cursor.
    QList<int> sequence, rates;
    // Each rate stays paired with its step while out-of-range steps are dropped; missing rates use
    // displayRate.
    for (qsizetype i = 0; i < m_sequence.size(); ++i) {
        if (m_sequence[i] < 0 || m_sequence[i] >= m_frames.size())
            continue;
        sequence.append(m_sequence[i]);
        rates.append(i < m_rates.size() ? m_rates[i] : cursor.displayRate);
    }
    // When no step survives but frames exist, frame 0 is shown as a single still step.
    if (sequence.isEmpty() && !m_frames.isEmpty()) {
        sequence.append(0);
        rates.append(cursor.displayRate);
    }
    m_sequence = sequence;
    m_rates = rates;
    // Single-shot because show() restarts the timer with each step's own interval.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CursorAnimation::advance);
}

CursorAnimation::~CursorAnimation()
{
    // Stopping here removes an override cursor this object pushed, so it does not outlive the
    // animation.
    stop();
}

QCursor CursorAnimation::cursorAt(int step) const
{
    if (step < 0 || step >= m_sequence.size())
        return QCursor(Qt::ArrowCursor);
    return m_frames[m_sequence[step]];
}

int CursorAnimation::intervalAt(int step) const
{
    const int jiffies = step >= 0 && step < m_rates.size() ? qMax(1, m_rates[step]) : 1;
    // 6 jiffies give 100 ms; a rate of 0 or less counts as 1 jiffy, which is 16 ms after integer
    // division.
    return int(qMin<qint64>(qint64(jiffies) * 1000 / 60, std::numeric_limits<int>::max()));
}

void CursorAnimation::start()
{
    if (m_sequence.isEmpty())
        return;
    m_step = 0;
    m_running = true;
    // Override cursors need a QGuiApplication, so without one the animation only emits
    // cursorChanged.
    if (m_driveOverride && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(currentCursor());
        m_overridePushed = true;
    }
    show();
}

void CursorAnimation::stop()
{
    m_timer.stop();
    m_running = false;
    if (m_overridePushed) {
        QGuiApplication::restoreOverrideCursor();
        m_overridePushed = false;
    }
}

void CursorAnimation::advance()
{
    if (!m_running)
        return;
    // Wraps to step 0 after the last step, so the animation loops until stop().
    m_step = (m_step + 1) % int(m_sequence.size());
    show();
}

void CursorAnimation::show()
{
    const QCursor cursor = currentCursor();
    if (m_overridePushed)
        QGuiApplication::changeOverrideCursor(cursor);
    emit cursorChanged(cursor);
    // A single still frame needs no timer.
    if (m_sequence.size() > 1)
        m_timer.start(intervalAt(m_step));
}

} // namespace hv::sys
