#include "platform/forms/Component.h"

#include "platform/forms/ClassRegistry.h"

#include <QPointer>

namespace hv::forms {
namespace {

bool isComponent(const QObject *o)
{
    // Components carry the component mix-in or a registered class; Qt's own helpers
    // (viewports, layouts, inner line edits) carry neither, and neither do the parts
    // that a component makes for itself.
    if (o->property("hv_internal").toBool() || o->objectName().startsWith(QLatin1String("qt_")))
        return false;
    return dynamic_cast<const TComponent *>(o) || ClassRegistry::instance().classOf(o);
}

void collect(const QObject *parent, QList<QObject *> &out)
{
    // Components may sit inside Qt's helpers (a scroll box's viewport), so the walk
    // goes through every child.
    for (QObject *child : parent->children()) {
        if (isComponent(child))
            out << child;
        collect(child, out);
    }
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
    for (QObject *c : Components(form))
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QString UniqueComponentName(const QObject *form, const QString &base)
{
    const QList<QObject *> all = Components(form);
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
    QObject *o = component;
    while (o && o->parent())
        o = o->parent();
    return o;
}

void SetLoadingState(QObject *form, bool loading)
{
    if (auto *c = dynamic_cast<TComponent *>(form))
        c->SetLoading(loading);
    for (QObject *o : Components(form))
        if (auto *c = dynamic_cast<TComponent *>(o))
            c->SetLoading(loading);
}

void CallLoaded(QObject *form)
{
    SetLoadingState(form, false);
    for (QObject *o : Components(form))
        if (auto *c = dynamic_cast<TComponent *>(o))
            c->Loaded();
    if (auto *c = dynamic_cast<TComponent *>(form))
        c->Loaded();
}

} // namespace hv::forms
