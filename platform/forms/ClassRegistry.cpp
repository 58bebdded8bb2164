/*
 * A single registry holds component classes keyed by lower-case name with their order of
 * registration, extra properties and events per meta-object, and names for global enum types by
 * metatype id. The constructor registers built-in enum names and the properties that all widgets
 * and objects get, most of them kept as "hv_" dynamic properties. properties() and events() walk
 * the meta-object chain from QObject downwards, so a subclass's definition replaces a base class's
 * in place. Free helpers keep handler bindings and the internal mark as dynamic properties too.
 */
#include "platform/forms/ClassRegistry.h"

#include "platform/component/Component.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Graphics.h"

#include <QMetaProperty>

#include <algorithm>

namespace hv::forms {
namespace {

// Adapts a QWidget reader and writer to the QObject signature with static_cast; these entries are
// registered under QWidget's meta-object, so properties() hands them only to widget classes.
PropertyInfo widgetProperty(const char *name, PropertyKind kind,
                            std::function<QVariant(const QWidget *)> read,
                            std::function<void(QWidget *, const QVariant &)> write)
{
    PropertyInfo p;
    p.name = QString::fromLatin1(name);
    p.kind = kind;
    p.read = [read](const QObject *o) { return read(static_cast<const QWidget *>(o)); };
    p.write = [write](QObject *o, const QVariant &v) { write(static_cast<QWidget *>(o), v); };
    return p;
}

// A control's background colour, kept so that a colour name survives a round trip.
TColor colorOf(const QWidget *w)
{
    // Reads the TColor that setColorOf stored; a widget that was never given a colour reports
    // clBtnFace.
    const QVariant v = w->property("hv_color");
    if (v.isValid())
        return v.value<TColor>();
    return clBtnFace;
}

void setColorOf(QWidget *w, TColor c)
{
    // The TColor is stored before it is converted, so a colour that ToQColor cannot map still
    // reads back, though nothing is painted.
    w->setProperty("hv_color", QVariant::fromValue(c));
    const QColor q = ToQColor(c);
    if (!q.isValid())
        return;
    // Window, Base and Button are all set, so the colour shows whether the widget paints a
    // background, an edit area or a button face.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, q);
    p.setColor(QPalette::Base, q);
    p.setColor(QPalette::Button, q);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Q_ENUM and Q_FLAG types are tested first, then registered global enum types, then TColor, TFont
// and QObject pointers; any other type counts as Integer.
PropertyKind kindOf(const QMetaProperty &mp, const ClassRegistry &registry, EnumNames *names)
{
    if (mp.isFlagType())
        return PropertyKind::Set;
    if (mp.isEnumType())
        return PropertyKind::Enum;
    const QMetaType type = mp.metaType();
    // Only this branch fills *names; properties() uses them only for properties that are not
    // Q_ENUM or Q_FLAG.
    if (const EnumNames *e = registry.enumType(type.id())) {
        *names = *e;
        return e->isSet ? PropertyKind::Set : PropertyKind::Enum;
    }
    if (type == QMetaType::fromType<TColor>())
        return PropertyKind::Color;
    if (type == QMetaType::fromType<TFont>())
        return PropertyKind::Font;
    if (type.flags() & QMetaType::PointerToQObject)
        return PropertyKind::Component;
    switch (type.id()) {
    case QMetaType::Bool: return PropertyKind::Boolean;
    case QMetaType::Double: case QMetaType::Float: return PropertyKind::Float;
    case QMetaType::QString: case QMetaType::QChar: return PropertyKind::String;
    case QMetaType::QStringList: return PropertyKind::StringList;
    case QMetaType::QByteArray: return PropertyKind::Binary;
    default: return PropertyKind::Integer;
    }
}

} // namespace

ClassRegistry &ClassRegistry::instance()
{
    // A function-local static, so the constructor runs once, on the first call.
    static ClassRegistry registry;
    return registry;
}

ClassRegistry::ClassRegistry()
{
    // Called on this object directly: RegisterEnumNames would ask for the registry that
    // is being built here.
    addEnumType(QMetaType::fromType<TAlign>().id(),
                {{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                 {alNone, alTop, alBottom, alLeft, alRight, alClient}, false});
    addEnumType(QMetaType::fromType<TAlignment>().id(),
                {{"taLeftJustify", "taRightJustify", "taCenter"},
                 {taLeftJustify, taRightJustify, taCenter}, false});
    // isSet is true, so these values are bits that combine in one set value.
    addEnumType(QMetaType::fromType<TFontStyles>().id(),
                {{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
                 {fsBold, fsItalic, fsUnderline, fsStrikeOut}, true});

    // What every control has. Tag is on every component.
    PropertyInfo tag;
    tag.name = QStringLiteral("Tag");
    tag.kind = PropertyKind::Integer;
    // Tag lives in the "hv_tag" dynamic property; an object that was never given one reads 0.
    tag.read = [](const QObject *o) { return QVariant(o->property("hv_tag").toInt()); };
    tag.write = [](QObject *o, const QVariant &v) { o->setProperty("hv_tag", v.toInt()); };

    // Entries added under QWidget's meta-object reach every widget class through the base-class
    // walk in properties().
    const QMetaObject *w = &QWidget::staticMetaObject;
    addProperty(w, widgetProperty("Left", PropertyKind::Integer,
        [](const QWidget *c) { return QVariant(c->x()); },
        [](QWidget *c, const QVariant &v) { c->move(v.toInt(), c->y()); }));
    addProperty(w, widgetProperty("Top", PropertyKind::Integer,
        [](const QWidget *c) { return QVariant(c->y()); },
        [](QWidget *c, const QVariant &v) { c->move(c->x(), v.toInt()); }));
    addProperty(w, widgetProperty("Width", PropertyKind::Integer,
        [](const QWidget *c) { return QVariant(c->width()); },
        [](QWidget *c, const QVariant &v) { c->resize(v.toInt(), c->height()); }));
    addProperty(w, widgetProperty("Height", PropertyKind::Integer,
        [](const QWidget *c) { return QVariant(c->height()); },
        [](QWidget *c, const QVariant &v) { c->resize(c->width(), v.toInt()); }));
    PropertyInfo align = widgetProperty("Align", PropertyKind::Enum,
        [](const QWidget *c) { return QVariant(int(AlignOf(c))); },
        [](QWidget *c, const QVariant &v) { SetAlign(c, TAlign(v.toInt())); });
    // Copied from the TAlign entry added above, which therefore has to be registered first.
    align.enumNames = m_enums[QMetaType::fromType<TAlign>().id()].names;
    align.enumValues = m_enums[QMetaType::fromType<TAlign>().id()].values;
    addProperty(w, align);
    addProperty(w, widgetProperty("Color", PropertyKind::Color,
        [](const QWidget *c) { return QVariant::fromValue(colorOf(c)); },
        [](QWidget *c, const QVariant &v) { setColorOf(c, v.value<TColor>()); }));
    addProperty(w, widgetProperty("Enabled", PropertyKind::Boolean,
        [](const QWidget *c) { return QVariant(c->isEnabled()); },
        [](QWidget *c, const QVariant &v) { c->setEnabled(v.toBool()); }));
    addProperty(w, widgetProperty("Font", PropertyKind::Font,
        [](const QWidget *c) { return QVariant::fromValue(TFont::fromWidget(c)); },
        [](QWidget *c, const QVariant &v) { v.value<TFont>().applyTo(c); }));
    addProperty(w, widgetProperty("Hint", PropertyKind::String,
        [](const QWidget *c) { return QVariant(c->toolTip()); },
        [](QWidget *c, const QVariant &v) { c->setToolTip(v.toString()); }));
    addProperty(w, widgetProperty("Visible", PropertyKind::Boolean,
        [](const QWidget *c) {
            // Hidden only when hidden on purpose; a control whose form is not shown yet
            // is still visible in its design.
            return QVariant(!(c->testAttribute(Qt::WA_WState_ExplicitShowHide)
                              && c->testAttribute(Qt::WA_WState_Hidden)));
        },
        [](QWidget *c, const QVariant &v) {
            if (c->isWindow())
                return; // a form is shown by its caller, not by its design
            c->setVisible(v.toBool());
        }));
    // QObject heads every chain, so Tag comes first among every class's properties.
    addProperty(&QObject::staticMetaObject, tag);

    // A component without a window (a table, a timer) keeps the place where it sat in
    // the designer; controls have their own Left and Top above, in the same order.
    for (const char *name : {"Left", "Top"}) {
        PropertyInfo place;
        place.name = QString::fromLatin1(name);
        place.kind = PropertyKind::Integer;
        // The keys become "hv_designLeft" and "hv_designTop". For a widget, QWidget's Left and Top
        // replace these entries in place, which drops the writtenLast mark.
        const QByteArray key = QByteArray("hv_design") + name;
        place.read = [key](const QObject *o) { return QVariant(o->property(key.constData()).toInt()); };
        place.write = [key](QObject *o, const QVariant &v) { o->setProperty(key.constData(), v.toInt()); };
        place.writtenLast = true;
        addProperty(&QObject::staticMetaObject, place);
    }

    // Objects of registered classes are components of their forms.
    SetRegisteredClassTest([this](const QObject *o) { return classOf(o) != nullptr; });
}

void ClassRegistry::registerClass(const ClassInfo &info)
{
    // Lookup ignores case; registering a name again replaces its info but keeps its first place
    // and first spelling in m_order.
    const QString key = info.name.toLower();
    if (!m_classes.count(key))
        m_order << info.name;
    m_classes[key] = info;
}

const ClassInfo *ClassRegistry::find(const QString &className) const
{
    auto it = m_classes.find(className.toLower());
    return it == m_classes.end() ? nullptr : &it->second;
}

const ClassInfo *ClassRegistry::classOf(const QObject *object) const
{
    // Every registered class is checked at each level, starting from the object's own class, so
    // the most derived registered class wins.
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass())
        for (const auto &[key, info] : m_classes)
            if (info.meta == m)
                return &info;
    return nullptr;
}

void ClassRegistry::addProperty(const QMetaObject *meta, const PropertyInfo &info)
{
    // Duplicates are appended, not merged; in properties() the later entry replaces the earlier
    // one.
    m_extraProperties[meta].push_back(info);
}

void ClassRegistry::addEvent(const QMetaObject *meta, const EventInfo &info)
{
    // An event of the same name, matched with case, is replaced in place, so its position stays
    // the same.
    auto &list = m_events[meta];
    for (auto &e : list)
        if (e.name == info.name) {
            e = info;
            return;
        }
    list.push_back(info);
}

void ClassRegistry::addEnumType(int metaTypeId, const EnumNames &names)
{
    m_enums[metaTypeId] = names;
}

const EnumNames *ClassRegistry::enumType(int metaTypeId) const
{
    auto it = m_enums.find(metaTypeId);
    return it == m_enums.end() ? nullptr : &it->second;
}

std::vector<PropertyInfo> ClassRegistry::properties(const QMetaObject *meta) const
{
    // The chain runs from the root class down, so subclass definitions come later and override.
    std::vector<const QMetaObject *> chain;
    for (const QMetaObject *m = meta; m; m = m->superClass())
        chain.insert(chain.begin(), m);

    std::vector<PropertyInfo> out;
    auto put = [&out](PropertyInfo p) {
        for (auto &existing : out)
            if (existing.name.compare(p.name, Qt::CaseInsensitive) == 0) {
                existing = std::move(p); // a subclass's own definition wins, in place
                return;
            }
        out.push_back(std::move(p));
    };

    for (const QMetaObject *m : chain) {
        if (auto it = m_extraProperties.find(m); it != m_extraProperties.end())
            for (const auto &p : it->second)
                put(p);
        // propertyOffset skips inherited properties, which their own class's pass in this loop
        // already added.
        for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
            const QMetaProperty mp = m->property(i);
            const QString name = QString::fromLatin1(mp.name());
            // Only writable properties whose names start with a capital letter are published; Qt's
            // own lower-case ones are skipped.
            if (name.isEmpty() || !name.front().isUpper() || !mp.isWritable())
                continue;
            PropertyInfo p;
            p.name = name;
            p.stored = mp.isStored();
            EnumNames names;
            p.kind = kindOf(mp, *this, &names);
            // Q_ENUM and Q_FLAG properties take their identifiers from the QMetaEnum; other
            // properties take the registered names, which stay empty for a type that has none.
            if (mp.isEnumType() || mp.isFlagType()) {
                const QMetaEnum e = mp.enumerator();
                for (int k = 0; k < e.keyCount(); ++k) {
                    p.enumNames << QString::fromLatin1(e.key(k));
                    p.enumValues << e.value(k);
                }
            } else {
                p.enumNames = names.names;
                p.enumValues = names.values;
            }
            if (p.kind == PropertyKind::Component)
                p.componentClass = mp.metaType().metaObject();
            p.read = [mp](const QObject *o) { return mp.read(o); };
            p.write = [mp](QObject *o, const QVariant &v) {
                // Q_ENUM and Q_FLAG properties are written their int value through EnumValue.
                if (mp.isEnumType()) { // Q_ENUM and Q_FLAG properties take their int value
                    mp.write(o, QVariant(EnumValue(v)));
                    return;
                }
                QVariant value = v;
                const QMetaType t = mp.metaType();
                // A plain enumeration metatype gets a value of its own type built from the int's
                // bits; any other mismatched type is converted, except QObject pointers, which are
                // passed as they are.
                if (value.metaType() != t && (t.flags() & QMetaType::IsEnumeration)) {
                    int raw = v.toInt();
                    value = QVariant(t, &raw);
                } else if (value.metaType() != t && !(t.flags() & QMetaType::PointerToQObject)) {
                    value.convert(t);
                }
                mp.write(o, value);
            };
            put(p);
        }
    }
    // stable_partition moves the writtenLast entries to the end and keeps the order inside both
    // groups, so a non-widget component gets its class's properties, then Left, then Top.
    std::stable_partition(out.begin(), out.end(), [](const PropertyInfo &p) { return !p.writtenLast; });
    return out;
}

std::vector<EventInfo> ClassRegistry::events(const QMetaObject *meta) const
{
    std::vector<const QMetaObject *> chain;
    for (const QMetaObject *m = meta; m; m = m->superClass())
        chain.insert(chain.begin(), m);
    std::vector<EventInfo> out;
    for (const QMetaObject *m : chain) {
        auto it = m_events.find(m);
        if (it == m_events.end())
            continue;
        for (const auto &e : it->second) {
            bool replaced = false;
            for (auto &existing : out)
                if (existing.name == e.name) {
                    existing = e;
                    replaced = true;
                }
            if (!replaced)
                out.push_back(e);
        }
    }
    return out;
}

int EnumValue(const QVariant &value)
{
    // Enumerations and QFlags of every kind are int-sized; QVariant does not convert
    // all of them to int by itself.
    const QMetaType t = value.metaType();
    // Only user types of int size are read as raw ints; built-in types such as int itself go
    // through toInt().
    if (t.sizeOf() == int(sizeof(int)) && t.id() >= QMetaType::User)
        return *static_cast<const int *>(value.constData());
    return value.toInt();
}

bool IsClassRegistered(const QString &name)
{
    return ClassRegistry::instance().find(name) != nullptr;
}

QVariantMap BoundHandlers(const QObject *object)
{
    return object->property("hv_events").toMap();
}

void SetBoundHandler(QObject *object, const QString &event, const QString &handler)
{
    QVariantMap map = BoundHandlers(object);
    // An empty handler name removes the binding, and the whole map is stored back into
    // "hv_events".
    if (handler.isEmpty())
        map.remove(event);
    else
        map[event] = handler;
    object->setProperty("hv_events", map);
}

void MarkInternal(QObject *object)
{
    object->setProperty("hv_internal", true);
}

bool IsInternal(const QObject *object)
{
    return object->property("hv_internal").toBool();
}

} // namespace hv::forms
