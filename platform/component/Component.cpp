/*
 * Finds and tracks components inside `QObject` trees. Any walk goes through every descendant and
 * keeps objects that carry the `TComponent` mix-in or pass the registered class test, skipping
 * internal and "qt_" objects; name lookups ignore case. A process-wide list holds the registered
 * roots, which leave it when destroyed. Fix-ups are queued references to "root.component" that
 * `ResolveGlobalFixups` assigns once a root with that name is passed to it, so the root needs its
 * object name and components before that call. Fix-ups whose referrer has been destroyed are
 * dropped whenever the queue is touched.
 */
#include "platform/component/Component.h"

#include <QDebug>
#include <QPointer>

#include <vector>

namespace hv::forms {
namespace {

std::function<bool(const QObject *)> &registeredClassTest()
{
    // Empty until `SetRegisteredClassTest` sets it, so until then only `TComponent` objects count.
    static std::function<bool(const QObject *)> test;
    return test;
}

bool isComponent(const QObject *o)
{
    // Components carry the component mix-in or a registered class; Qt's own helpers
    // (viewports, layouts, inner line edits) carry neither, and neither do the parts
    // that a component makes for itself.
    if (o->property("hv_internal").toBool() || o->objectName().startsWith(QLatin1String("qt_")))
        return false;
    // Runs after the exclusions, so an internal part is skipped even when it is a `TComponent`.
    if (dynamic_cast<const TComponent *>(o))
        return true;
    const auto &test = registeredClassTest();
    return test && test(o);
}

void collect(const QObject *parent, QList<QObject *> &out)
{
    // Components may sit inside Qt's helpers (a scroll box's viewport), so the walk
    // goes through every child.
    for (QObject *child : parent->children()) {
        if (isComponent(child))
            out << child;
        // The recursion also descends into components, so nested ones are found, in depth-first
        // order with each parent before its children.
        collect(child, out);
    }
}

// Forms and data modules by name, in the order they became known.
QList<QObject *> &globalComponents()
{
    static QList<QObject *> roots;
    return roots;
}

struct GlobalFixup {
    QPointer<QObject> referrer;
    QString rootName;
    QString componentName;
    std::function<bool(QObject *)> assign;
};

std::vector<GlobalFixup> &globalFixups()
{
    static std::vector<GlobalFixup> fixups;
    return fixups;
}

void dropOrphanFixups()
{
    auto &fixups = globalFixups();
    std::erase_if(fixups, [](const GlobalFixup &f) { return f.referrer.isNull(); });
}

} // namespace

QList<QObject *> Components(const QObject *form)
{
    QList<QObject *> out;
    if (form)
        collect(form, out);
    return out;
}

QObject *FindComponent(const QObject *form, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // The first match in walk order wins when two names differ only in case.
    for (QObject *c : Components(form))
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QString UniqueComponentName(const QObject *form, const QString &base)
{
    const QList<QObject *> all = Components(form);
    // Numbering starts at 1 and ignores case: with "Button1" and "button2" present, base "Button"
    // gives "Button3".
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        bool used = false;
        for (QObject *c : all)
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                used = true;
                break;
            }
        if (!used)
            return name;
    }
}

void FreeNotification(QObject *component, TComponent *client, QObject *clientObject)
{
    // A null argument makes no connection.
    if (!component || !client || !clientObject)
        return;
    QPointer<QObject> guard(clientObject);
    // The connection lives as long as the client object; when the client dies first,
    // Qt drops the connection with it.
    QObject::connect(component, &QObject::destroyed, clientObject,
                     [client, guard](QObject *gone) {
                         if (guard)
                             client->Notification(gone, opRemove);
                     },
                     Qt::DirectConnection);
}

QObject *OwnerForm(QObject *component)
{
    const QList<QObject *> &roots = globalComponents();
    QObject *o = component;
    while (o) {
        // Stops at the first registered root, or at the top of the parent chain; a null component
        // gives null.
        if (roots.contains(o) || !o->parent())
            return o;
        o = o->parent();
    }
    return nullptr;
}

void SetLoadingState(QObject *form, bool loading)
{
    // The form itself counts when it is a `TComponent`.
    if (auto *c = dynamic_cast<TComponent *>(form))
        c->SetLoading(loading);
    for (QObject *o : Components(form))
        if (auto *c = dynamic_cast<TComponent *>(o))
            c->SetLoading(loading);
}

void CallLoaded(QObject *form)
{
    // Loading is cleared everywhere first, then the components get `Loaded` before the form, so
    // the form's `Loaded` sees every component finished.
    SetLoadingState(form, false);
    for (QObject *o : Components(form))
        if (auto *c = dynamic_cast<TComponent *>(o))
            c->Loaded();
    if (auto *c = dynamic_cast<TComponent *>(form))
        c->Loaded();
}

void SetRegisteredClassTest(std::function<bool(const QObject *)> test)
{
    registeredClassTest() = std::move(test);
}

void RegisterGlobalComponent(QObject *root)
{
    Q_ASSERT(root);
    QList<QObject *> &roots = globalComponents();
    // A repeated registration is ignored, so each root gets one `destroyed` connection.
    if (roots.contains(root))
        return;
    roots.append(root);
    QObject::connect(root, &QObject::destroyed, [](QObject *gone) {
        globalComponents().removeAll(gone);
    });
}

QObject *FindGlobalComponent(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (QObject *root : std::as_const(globalComponents()))
        if (root->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return root;
    return nullptr;
}

void AddGlobalFixup(QObject *referrer, const QString &rootName, const QString &componentName,
                    std::function<bool(QObject *target)> assign)
{
    Q_ASSERT(referrer && assign);
    // Dead entries are pruned on each add, so the queue does not grow with destroyed referrers.
    dropOrphanFixups();
    globalFixups().push_back({referrer, rootName, componentName, std::move(assign)});
}

void ResolveGlobalFixups(QObject *root)
{
    // A nameless root matches no fix-up, and every fix-up stays pending.
    if (!root || root->objectName().isEmpty())
        return;
    dropOrphanFixups();
    // Assigning may read another design (a handler that creates a form), which adds
    // fix-ups of its own: take out the ones for this root first.
    std::vector<GlobalFixup> ready;
    auto &fixups = globalFixups();
    for (auto it = fixups.begin(); it != fixups.end();) {
        if (it->rootName.compare(root->objectName(), Qt::CaseInsensitive) == 0) {
            ready.push_back(std::move(*it));
            it = fixups.erase(it);
        } else {
            ++it;
        }
    }
    for (GlobalFixup &f : ready) {
        // A referrer can be destroyed by an earlier assignment in the same batch.
        if (!f.referrer)
            continue;
        QObject *target = FindComponent(root, f.componentName);
        // Fix-ups taken out are not put back, so a failed one is only warned about; the warning
        // tells a missing component apart from an `assign` that returned false.
        if (!target || !f.assign(target))
            qWarning().noquote() << QStringLiteral("%1: reference to %2.%3 left unset: %4")
                                        .arg(f.referrer->objectName(), f.rootName, f.componentName,
                                             target ? QStringLiteral("it has another class")
                                                    : QStringLiteral("no such component"));
    }
}

QStringList PendingGlobalFixups(const QObject *referrer)
{
    dropOrphanFixups();
    QStringList out;
    for (const GlobalFixup &f : globalFixups())
        if (!referrer || f.referrer == referrer)
            out << f.rootName + QLatin1Char('.') + f.componentName;
    return out;
}

} // namespace hv::forms
