#include "platform/forms/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QSet>

namespace {

// Every live handler, so that PostMessage from another thread can tell whether its
// target still exists. The lock is held while posting, and a handler leaves the set
// under the same lock before its object is torn down, so a post never reaches freed
// memory.
QMutex &handlersLock()
{
    static QMutex lock;
    return lock;
}

QSet<const TMessageHandler *> &liveHandlers()
{
    static QSet<const TMessageHandler *> set;
    return set;
}

const QEvent::Type messageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const TMessage &m) : QEvent(messageEventType), message(m) {}
    TMessage message;
};

// Delivers posted messages. Installed on the application once; sees the custom event
// before the target's own event() does.
class MessageDispatcher : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != messageEventType)
            return false;
        auto *handler = dynamic_cast<TMessageHandler *>(watched);
        if (handler) {
            {
                QMutexLocker guard(&handlersLock());
                if (!liveHandlers().contains(handler))
                    return true;
            }
            handler->WndProc(static_cast<MessageEvent *>(event)->message);
        }
        return true;
    }
};

void ensureDispatcher()
{
    static MessageDispatcher *dispatcher = [] {
        auto *d = new MessageDispatcher;
        QCoreApplication::instance()->installEventFilter(d);
        return d;
    }();
    Q_UNUSED(dispatcher);
}

} // namespace

TMessageHandler::TMessageHandler()
{
    if (QCoreApplication::instance())
        ensureDispatcher();
    QMutexLocker guard(&handlersLock());
    liveHandlers().insert(this);
}

TMessageHandler::~TMessageHandler()
{
    QMutexLocker guard(&handlersLock());
    liveHandlers().remove(this);
}

LRESULT SendMessage(QObject *target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *handler = dynamic_cast<TMessageHandler *>(target);
    if (!handler)
        return 0;
    TMessage m{msg, wParam, lParam, 0};
    handler->WndProc(m);
    return m.Result;
}

bool PostMessage(QObject *target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!target || !QCoreApplication::instance())
        return false;
    QMutexLocker guard(&handlersLock());
    // The pointer may already be stale; only compare it, never dereference it, until it
    // is found in the set of live handlers.
    const TMessageHandler *found = nullptr;
    for (const TMessageHandler *h : liveHandlers()) {
        if (dynamic_cast<const QObject *>(h) == target) {
            found = h;
            break;
        }
    }
    if (!found)
        return false;
    QCoreApplication::postEvent(target, new MessageEvent(TMessage{msg, wParam, lParam, 0}));
    return true;
}
