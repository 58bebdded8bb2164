#pragma once
// The registry of component classes and their published properties and events.
//
// Forms and report layouts are stored as text that names classes, properties and event
// handlers. A class is registered under its name with a factory; its published
// properties are its Q_PROPERTYs whose names begin with a capital letter (Qt's own
// lower-case properties are not published), plus the properties every control has
// (Left, Top, Width, Height, Enabled, Visible, Hint, Font, Color, Align, Tag). Its
// events are std::function members registered with RegisterEvent.

#include "platform/component/Handlers.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace hv::forms {

enum class PropertyKind {
    Integer, Boolean, Float, String, Enum, Set, Color, Font, StringList, Binary, Component
};

struct PropertyInfo {
    QString name;
    PropertyKind kind = PropertyKind::Integer;
    std::function<QVariant(const QObject *)> read;
    std::function<void(QObject *, const QVariant &)> write;
    // Enumerations and sets: the identifiers and their values (sets: bit values).
    QStringList enumNames;
    QList<int> enumValues;
    // Component references: the class the referenced component must have.
    const QMetaObject *componentClass = nullptr;
    // False for a property that is read from text but never written to it, because
    // another published property already holds its value.
    bool stored = true;
    // Written after the class's own properties (the designer's place of a component
    // without a window, as designs have always kept it).
    bool writtenLast = false;
};

struct EventInfo {
    QString name;
    // Assigns a handler (a std::function of the event's exact type, in a std::any);
    // false when the handler's signature is not the event's.
    std::function<bool(QObject *, const std::any &)> assign;
};

struct ClassInfo {
    QString name;
    const QMetaObject *meta = nullptr;
    std::function<QObject *(QObject *parent)> create;
};

// A global enumeration or set type that is not a Q_ENUM: its identifiers by value.
struct EnumNames {
    QStringList names;
    QList<int> values;
    bool isSet = false;
};

class ClassRegistry {
public:
    static ClassRegistry &instance();

    void registerClass(const ClassInfo &info);
    const ClassInfo *find(const QString &className) const;
    // The registered class of an object, or of its nearest registered base class.
    const ClassInfo *classOf(const QObject *object) const;
    QStringList classNames() const { return m_order; }

    // Properties and events that every object of `meta` (and of its subclasses) has.
    void addProperty(const QMetaObject *meta, const PropertyInfo &info);
    void addEvent(const QMetaObject *meta, const EventInfo &info);

    void addEnumType(int metaTypeId, const EnumNames &names);
    const EnumNames *enumType(int metaTypeId) const;

    // The published properties of an object's class, base classes first.
    std::vector<PropertyInfo> properties(const QMetaObject *meta) const;
    std::vector<EventInfo> events(const QMetaObject *meta) const;

private:
    ClassRegistry();
    std::map<QString, ClassInfo> m_classes; // key: lower-case name
    QStringList m_order;
    std::map<const QMetaObject *, std::vector<PropertyInfo>> m_extraProperties;
    std::map<const QMetaObject *, std::vector<EventInfo>> m_events;
    std::map<int, EnumNames> m_enums;
};

// RegisterClass<TKwLabel>("TKwLabel"): makes the class known to the form reader.
template <class T>
void RegisterClass(const QString &name)
{
    ClassInfo info;
    info.name = name;
    info.meta = &T::staticMetaObject;
    info.create = [](QObject *parent) -> QObject * {
        if constexpr (std::is_base_of_v<QWidget, T>) {
            QWidget *p = qobject_cast<QWidget *>(parent);
            if (parent && !p)
                throw std::invalid_argument("a control needs a control as its parent");
            return new T(p);
        } else {
            return new T(parent);
        }
    };
    ClassRegistry::instance().registerClass(info);
}

bool IsClassRegistered(const QString &name);

// The int value of an enumeration or set held in a QVariant of any enum or QFlags type.
int EnumValue(const QVariant &value);

// RegisterEvent(&TButton::staticMetaObject, "OnClick", &TButton::OnClick)
template <class T, class Sig>
void RegisterEvent(const QString &name, std::function<Sig> T::*member)
{
    EventInfo info;
    info.name = name;
    info.assign = [member](QObject *object, const std::any &handler) {
        auto *target = dynamic_cast<T *>(object);
        const auto *fn = std::any_cast<std::function<Sig>>(&handler);
        if (!target || !fn)
            return false;
        target->*member = *fn;
        return true;
    };
    ClassRegistry::instance().addEvent(&T::staticMetaObject, info);
}

// Names for a global enumeration or set type used by published properties.
template <class E>
void RegisterEnumNames(const QStringList &names, const QList<int> &values, bool isSet = false)
{
    ClassRegistry::instance().addEnumType(QMetaType::fromType<E>().id(),
                                          EnumNames{names, values, isSet});
}

// The handler names bound to an object's events ("OnClick" -> "OKButtonClick").
QVariantMap BoundHandlers(const QObject *object);
void SetBoundHandler(QObject *object, const QString &event, const QString &handler);

// A child that a component makes for itself in its constructor (not written to
// streams, not created by the reader).
void MarkInternal(QObject *object);
bool IsInternal(const QObject *object);

} // namespace hv::forms
