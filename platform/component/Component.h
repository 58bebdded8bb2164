#pragma once
// The component side of the library's classes: a name, an owner form, a loading state,
// a Loaded() call once a form has been read, free notification, and the forms and data
// modules that a design may name from another design.
//
// Components are QObjects (widgets for controls, plain objects for tables, queries,
// data sources and databases). A class that wants the component hooks derives from
// TComponent beside its Qt base; every QObject can be a component of a form without it.
// This layer needs nothing but Qt Core, so that the database engine's components are
// components too; the class registry and the text form reader sit above it, in forms.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

enum TOperation { opInsert, opRemove };

using TNotifyEvent = std::function<void(QObject *Sender)>;

class TComponent {
public:
    TComponent() = default;
    virtual ~TComponent() = default;
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    // True while the form that holds the component is being read. A property that
    // would act at once (a table's Active, a database's Connected) only records its
    // value then, and Loaded() applies it.
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }

    // Called once for every component after the whole form has been read and every
    // reference between components of the form has been resolved.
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

// The form or data module a component belongs to: its nearest ancestor that is one
// (see RegisterGlobalComponent), else its topmost ancestor.
QObject *OwnerForm(QObject *component);

// Marks the form and all its components as loading (or done), and after loading calls
// Loaded() on every component in order.
void SetLoadingState(QObject *form, bool loading);
void CallLoaded(QObject *form);

// Objects of classes registered by name with the form reader are components even
// without TComponent; the class registry installs the test when it is made.
void SetRegisteredClassTest(std::function<bool(const QObject *)> test);

// ---- Forms and data modules by name
//
// A design may name a component of another form or data module, as
// "DataModule1.EmployeeSource". Every form and data module that has been read (and
// every data module) is known by its name until it is destroyed; a reference to one
// that does not exist yet waits as a fix-up and is made when that form or data module
// has been read, whatever the order in which a program creates them.

void RegisterGlobalComponent(QObject *root);
// The first live form or data module of that name (case-insensitive), or nullptr.
QObject *FindGlobalComponent(const QString &name);
// `assign` runs with component `componentName` of the root `rootName` once that root has
// been read; it returns false when the component does not fit the reference (which then
// stays unset). The fix-up goes with `referrer` when it is destroyed first.
void AddGlobalFixup(QObject *referrer, const QString &rootName, const QString &componentName,
                    std::function<bool(QObject *target)> assign);
// Makes the fix-ups that wait for `root`; the form reader calls it after each root.
void ResolveGlobalFixups(QObject *root);
// "Root.Component" of every fix-up that still waits for `referrer` (null: for anyone).
QStringList PendingGlobalFixups(const QObject *referrer = nullptr);

} // namespace hv::forms
