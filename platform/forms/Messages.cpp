#include "platform/forms/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QSet>

// Every live handler, so that PostMessage from another thread can tell whether its
// target still exists, found by the object a caller names. The lock is held while
// posting, and a handler leaves the registry under the same lock before its object is
// torn down, so a post never reaches freed memory.
//
// A handler made with its object is found by it at once. A handler made without is
// kept aside until a post looks for an object not yet known; then each such handler is
// asked for its object once (a cross-cast, safe on a handler that is alive) and moves
// into the table, so no post walks every handler.
class TMessageRegistry {
public:
    static TMessageRegistry &instance()
    {
        static TMessageRegistry registry;
        return registry;
    }

    QMutex lock;

    void add(TMessageHandler *handler, const QObject *object)
    {
        QMutexLocker guard(&lock);
        m_live.insert(handler);
        handler->m_object = object;
        if (object)
            m_byObject.insert(object, handler);
        else
            m_unresolved.insert(handler);
    }

    void remove(TMessageHandler *handler)
    {
        QMutexLocker guard(&lock);
        m_live.remove(handler);
        m_unresolved.remove(handler);
        if (handler->m_object) {
            const auto found = m_byObject.constFind(handler->m_object);
            if (found != m_byObject.constEnd() && *found == handler)
                m_byObject.erase(found);
        }
    }

    // With `lock` held.
    bool isLive(const TMessageHandler *handler) const { return m_live.contains(handler); }

    // The live handler that is `target`, or nullptr; with `lock` held. `target` may be
    // stale: it is only compared, never dereferenced.
    TMessageHandler *find(const QObject *target)
    {
        if (TMessageHandler *handler = m_byObject.value(target))
            return handler;
        if (m_unresolved.isEmpty())
            return nullptr;
        for (auto it = m_unresolved.begin(); it != m_unresolved.end();) {
            TMessageHandler *handler = *it;
            if (const QObject *object = dynamic_cast<const QObject *>(handler)) {
                handler->m_object = object;
                m_byObject.insert(object, handler);
                it = m_unresolved.erase(it);
            } else {
                ++it; // still being made: its class is not complete yet
            }
        }
        return m_byObject.value(target);
    }

private:
    QSet<const TMessageHandler *> m_live;
    QHash<const QObject *, TMessageHandler *> m_byObject;
    QSet<TMessageHandler *> m_unresolved;
};

namespace {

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
                TMessageRegistry &registry = TMessageRegistry::instance();
                QMutexLocker guard(&registry.lock);
                if (!registry.isLive(handler))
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
    TMessageRegistry::instance().add(this, nullptr);
}

TMessageHandler::TMessageHandler(QObject *self)
{
    Q_ASSERT(self);
    if (QCoreApplication::instance())
        ensureDispatcher();
    TMessageRegistry::instance().add(this, self);
}

TMessageHandler::~TMessageHandler()
{
    TMessageRegistry::instance().remove(this);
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
    TMessageRegistry &registry = TMessageRegistry::instance();
    QMutexLocker guard(&registry.lock);
    if (!registry.find(target))
        return false;
    QCoreApplication::postEvent(target, new MessageEvent(TMessage{msg, wParam, lParam, 0}));
    return true;
}
