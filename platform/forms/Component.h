#pragma once
// The component side of the library's classes: a name, an owner form, a loading state,
// a Loaded() call once a form has been read, and free notification.
//
// Components are QObjects (widgets for controls). A class that wants the component
// hooks derives from TComponent beside its Qt base; every QObject can be a component
// of a form without it.

#include <QList>
#include <QObject>
#include <QString>

enum TOperation { opInsert, opRemove };

class TComponent {
public:
    TComponent() = default;
    virtual ~TComponent() = default;
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    // True while the form that holds the component is being read.
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }

    // Called once for every component after the whole form has been read and every
    // reference between components has been resolved.
    virtual void Loaded() {}

    // Tells the component that another component it asked about (FreeNotification)
    // is going away.
    virtual void Notification(QObject *component, TOperation operation) {}

private:
    bool m_loading = false;
};

namespace hv::forms {

// The components of a form: its descendants in creation order (a pre-order walk, which
// is the order a form is read in). Qt's internal helper objects without a name that are
// not components of the library are left out.
QList<QObject *> Components(const QObject *form);

// The component named `name` among the form's components, or nullptr (case-insensitive,
// as component names are).
QObject *FindComponent(const QObject *form, const QString &name);

// "KwLabel" + the lowest number not yet used by a component of the form.
QString UniqueComponentName(const QObject *form, const QString &base);

// When `component` is destroyed, `client` gets Notification(component, opRemove).
void FreeNotification(QObject *component, TComponent *client, QObject *clientObject);

// The form a component belongs to: its topmost ancestor.
QObject *OwnerForm(QObject *component);

// Marks the form and all its components as loading (or done), and after loading calls
// Loaded() on every component in order.
void SetLoadingState(QObject *form, bool loading);
void CallLoaded(QObject *form);

} // namespace hv::forms
