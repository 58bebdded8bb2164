/*
 * Reads and writes the text form of component trees: nested "object Name: Class … end" blocks
 * holding property lines, event bindings and child objects. Writer walks a root and its streamed
 * children, creates a fresh object of each class to find defaults, and writes only the stored
 * properties that differ, in the syntax the reader accepts. On reading, Lexer turns the text into
 * tokens and Reader consumes them one token ahead: header first, then body, which sets properties,
 * binds handlers and creates or reuses children. Component references are kept as fixups and
 * resolved in finish once the whole tree exists; references to forms not yet read are handed to
 * the global fixup list. read wraps this in the loading state and, only on success, calls Loaded
 * and resolves global fixups aimed at the new root.
 */
#include "platform/forms/FormStream.h"

#include "platform/component/Component.h"
#include "platform/forms/Graphics.h"

#include <QFile>
#include <QWidget>

#include <memory>

namespace hv::forms {

EReadError::EReadError(const QString &message, int line)
    : std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString()),
      m_message(message), m_line(line)
{
}

// ---------------------------------------------------------------------------- writing
namespace {

// Printable runs go inside single quotes, with quotes doubled, and control characters (below 0x20
// and 0x7F) leave the quotes as #code, so "a'b" followed by a line feed becomes 'a''b'#10. The
// empty string is written as '', and readString reverses the whole form.
QString quoteString(const QString &s)
{
    if (s.isEmpty())
        return QStringLiteral("''");
    QString out;
    bool inQuotes = false;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            if (inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = false;
            }
            out += QLatin1Char('#') + QString::number(c.unicode());
        } else {
            if (!inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = true;
            }
            if (c == QLatin1Char('\''))
                out += QLatin1String("''");
            else
                out += c;
        }
    }
    if (inQuotes)
        out += QLatin1Char('\'');
    return out;
}

// Falls back to the plain number when the value has no name; identValue reads either form back.
QString enumIdent(const PropertyInfo &p, int value)
{
    const int i = p.enumValues.indexOf(value);
    return i >= 0 ? p.enumNames.at(i) : QString::number(value);
}

// A member is listed only when all its bits are set and its value is non-zero. With A=1, B=2, C=4
// and bits 5 the text is [A, C]; no bits gives [].
QString setText(const QStringList &names, const QList<int> &values, int bits)
{
    QStringList on;
    for (int i = 0; i < names.size(); ++i)
        if (values.at(i) != 0 && (bits & values.at(i)) == values.at(i))
            on << names.at(i);
    return QLatin1Char('[') + on.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Named colours use their identifier; any other value is written in hex with uppercase digits but
// a lowercase prefix, so 0xff00 becomes "0XFF00" after toUpper and then "0xFF00", which number()
// reads back.
QString colorText(TColor c)
{
    const QString ident = ColorToIdent(c);
    return ident.isEmpty() ? QStringLiteral("0x%1").arg(c.value, 0, 16).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"))
                           : ident;
}

// Only named, non-internal objects of a registered class are written; an object that fails this is
// skipped together with its whole subtree, since object() recurses only through streamed children.
bool isStreamed(const QObject *o)
{
    return !o->objectName().isEmpty() && !IsInternal(o) && ClassRegistry::instance().classOf(o);
}

// Builds the text in `out`; each nesting level indents its block by two more spaces.
class Writer {
public:
    QString out;

    void object(const QObject *o, int depth)
    {
        const ClassRegistry &reg = ClassRegistry::instance();
        const ClassInfo *info = reg.classOf(o);
        const QString pad(depth * 2, QLatin1Char(' '));
        // An unregistered class falls back to Qt's class name, which CreateComponentFromText
        // cannot find again; ReadComponentText ignores the class and still reads it.
        const QString className = info ? info->name : QString::fromLatin1(o->metaObject()->className());
        out += pad + QStringLiteral("object %1: %2\n").arg(o->objectName(), className);

        // A fresh object of the class gives the defaults that need not be written.
        std::unique_ptr<QObject> defaults;
        // When the class cannot be created or its constructor throws, `defaults` stays empty and
        // every stored property is written. The defaults object has no parent and is deleted at
        // the end of this call.
        if (info) {
            try {
                defaults.reset(info->create(nullptr));
            } catch (const std::exception &) {
            }
        }
        const QString inner = pad + QLatin1String("  ");
        for (const PropertyInfo &p : reg.properties(o->metaObject())) {
            // Properties declared with STORED false, such as the form's ClientWidth and
            // ModalResult, are never written.
            if (!p.stored)
                continue;
            const QVariant value = p.read(o);
            if (defaults && sameValue(p, value, p.read(defaults.get())))
                continue;
            property(inner, p, value, o);
        }
        // Events are written from the handler names recorded by SetBoundHandler; an event with no
        // recorded name is left out.
        const QVariantMap handlers = BoundHandlers(o);
        for (const EventInfo &e : reg.events(o->metaObject())) {
            const QString h = handlers.value(e.name).toString();
            if (!h.isEmpty())
                out += inner + e.name + QLatin1String(" = ") + h + QLatin1Char('\n');
        }
        // Children follow the properties and events, in Qt's child order.
        for (const QObject *child : o->children())
            if (isStreamed(child))
                object(child, depth + 1);
        out += pad + QLatin1String("end\n");
    }

private:
    // Compares by what the text would show: enums and sets by their integer, colours by raw value,
    // components by identity. Equal values are not written.
    static bool sameValue(const PropertyInfo &p, const QVariant &a, const QVariant &b)
    {
        switch (p.kind) {
        case PropertyKind::Enum:
        case PropertyKind::Set:
            return EnumValue(a) == EnumValue(b);
        case PropertyKind::Color:
            return a.value<TColor>().value == b.value<TColor>().value;
        case PropertyKind::Font:
            return a.value<TFont>() == b.value<TFont>();
        case PropertyKind::Component:
            return a.value<QObject *>() == b.value<QObject *>();
        default:
            return a == b;
        }
    }

    // Writes one property in the syntax value() accepts; fonts, string lists and binary data
    // expand into part lines such as Font.Name, Lines.Strings and Picture.Data.
    void property(const QString &pad, const PropertyInfo &p, const QVariant &v, const QObject *o)
    {
        const QString head = pad + p.name + QLatin1String(" = ");
        switch (p.kind) {
        case PropertyKind::Integer:
            // Going through long long keeps wide integer values intact.
            out += head + QString::number(v.toLongLong()) + QLatin1Char('\n');
            break;
        case PropertyKind::Boolean:
            out += head + (v.toBool() ? QLatin1String("True") : QLatin1String("False")) + QLatin1Char('\n');
            break;
        case PropertyKind::Float:
            // Seventeen significant digits let a double read back to the same value.
            out += head + QString::number(v.toDouble(), 'g', 17) + QLatin1Char('\n');
            break;
        case PropertyKind::String:
            out += head + quoteString(v.toString()) + QLatin1Char('\n');
            break;
        case PropertyKind::Enum:
            out += head + enumIdent(p, EnumValue(v)) + QLatin1Char('\n');
            break;
        case PropertyKind::Set:
            out += head + setText(p.enumNames, p.enumValues, EnumValue(v)) + QLatin1Char('\n');
            break;
        case PropertyKind::Color:
            out += head + colorText(v.value<TColor>()) + QLatin1Char('\n');
            break;
        // All five font parts are written even when only one differs from the default; Pitch is
        // never written.
        case PropertyKind::Font: {
            const TFont f = v.value<TFont>();
            const QString charset = CharsetToIdent(f.Charset);
            // The style flag names come from the registry's entry for TFontStyles, the same table
            // fontField uses on reading.
            const EnumNames *styles = ClassRegistry::instance().enumType(QMetaType::fromType<TFontStyles>().id());
            out += pad + p.name + QLatin1String(".Charset = ")
                   + (charset.isEmpty() ? QString::number(f.Charset) : charset) + QLatin1Char('\n');
            out += pad + p.name + QLatin1String(".Color = ") + colorText(f.Color) + QLatin1Char('\n');
            out += pad + p.name + QLatin1String(".Height = ") + QString::number(f.Height) + QLatin1Char('\n');
            out += pad + p.name + QLatin1String(".Name = ") + quoteString(f.Name) + QLatin1Char('\n');
            out += pad + p.name + QLatin1String(".Style = ")
                   + setText(styles->names, styles->values, int(f.Style)) + QLatin1Char('\n');
            break;
        }
        case PropertyKind::StringList: {
            const QStringList list = v.toStringList();
            // Each string goes on its own line, two spaces further in; an empty list gives
            // "Name.Strings = ()".
            out += pad + p.name + QLatin1String(".Strings = (");
            for (const QString &s : list)
                out += QLatin1Char('\n') + pad + QLatin1String("  ") + quoteString(s);
            out += QLatin1String(")\n");
            break;
        }
        case PropertyKind::Binary: {
            // Uppercase hex split into lines of 64 digits (32 bytes); the lexer skips the
            // whitespace inside the braces.
            const QByteArray hex = v.toByteArray().toHex().toUpper();
            out += pad + p.name + QLatin1String(".Data = {");
            for (qsizetype i = 0; i < hex.size(); i += 64)
                out += QLatin1Char('\n') + pad + QLatin1String("  ") + QString::fromLatin1(hex.mid(i, 64));
            out += QLatin1String("}\n");
            break;
        }
        case PropertyKind::Component: {
            const QObject *target = v.value<QObject *>();
            // A null reference writes no line, so reading leaves the property at its default.
            if (!target)
                break;
            // A component of another form is named with its form, as Form.Component.
            const QObject *targetForm = OwnerForm(const_cast<QObject *>(target));
            const QObject *ownForm = OwnerForm(const_cast<QObject *>(o));
            QString name = target->objectName();
            // The form prefix is added only when the target lies on another form and is not itself
            // that form; a form is written by its bare name, which finish() finds through
            // FindGlobalComponent.
            if (targetForm != ownForm && targetForm != target)
                name = targetForm->objectName() + QLatin1Char('.') + name;
            // A component without a name cannot be referred to in text, so no line is written.
            if (!name.isEmpty())
                out += head + name + QLatin1Char('\n');
            break;
        }
        }
    }
};

} // namespace

// Writes the root and its streamed descendants as one block; the root itself is written even when
// unnamed or unregistered.
QString WriteComponentText(const QObject *root)
{
    Writer w;
    w.object(root, 0);
    return w.out;
}

// ---------------------------------------------------------------------------- reading
namespace {

// End marks the end of the text and is also a Token's initial kind.
enum class Tok { End, Ident, Integer, Float, String, Symbol, Binary };

// `text` holds an identifier, a decoded string, a one-character symbol or a number's raw text;
// `bytes` is filled only for Binary; `line` is where the token starts.
struct Token {
    Tok kind = Tok::End;
    QString text;   // identifier, string value, symbol, number text
    QByteArray bytes;
    int line = 1;
};

// Scans forward from m_i and counts newlines in m_line for error messages; a character that begins
// no identifier, number, string or binary block becomes a one-character Symbol such as = : . , [ ]
// ( ).
class Lexer {
public:
    explicit Lexer(const QString &text) : m_s(text) {}

    Token next()
    {
        // Whitespace and // comments are skipped first; at the end of the text an End token is
        // returned carrying the current line.
        skipSpace();
        Token t;
        t.line = m_line;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s.at(m_i);
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_')))
                ++m_i;
            t.kind = Tok::Ident;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        // A token starting with a digit, '-' or '$' takes every following letter and digit, so
        // 0xFF00, $FF and -12 stay whole; a '.' or a sign right after e/E makes it Float, as in
        // 1.5e-3. Checking the digits is left to number().
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('$')) {
            const qsizetype start = m_i;
            ++m_i;
            bool isFloat = false;
            while (m_i < m_s.size()) {
                const QChar d = m_s.at(m_i);
                if (d.isLetterOrNumber())
                    ++m_i;
                else if (d == QLatin1Char('.') || ((d == QLatin1Char('+') || d == QLatin1Char('-'))
                                                  && (m_s.at(m_i - 1) == QLatin1Char('e') || m_s.at(m_i - 1) == QLatin1Char('E')))) {
                    isFloat = true;
                    ++m_i;
                } else {
                    break;
                }
            }
            t.text = m_s.mid(start, m_i - start);
            t.kind = isFloat ? Tok::Float : Tok::Integer;
            return t;
        }
        // Both a quote and # begin a string; readString joins every piece that follows.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            t.kind = Tok::String;
            t.text = readString();
            return t;
        }
        // Braces hold hex digit pairs with any whitespace between them; any other character, an
        // odd digit count or a missing '}' is an error, the last two reported at the opening line.
        if (c == QLatin1Char('{')) {
            ++m_i;
            QByteArray hex;
            while (m_i < m_s.size() && m_s.at(m_i) != QLatin1Char('}')) {
                const QChar d = m_s.at(m_i++);
                if (d == QLatin1Char('\n'))
                    ++m_line;
                else if (isHexDigit(d))
                    hex += char(d.unicode());
                else if (!d.isSpace())
                    throw EReadError(QStringLiteral("invalid binary data"), m_line);
            }
            if (m_i >= m_s.size() || hex.size() % 2)
                throw EReadError(QStringLiteral("unterminated binary data"), t.line);
            ++m_i;
            t.kind = Tok::Binary;
            t.bytes = QByteArray::fromHex(hex);
            return t;
        }
        // Anything else is a single-character symbol and is always consumed, so the lexer never
        // stalls.
        ++m_i;
        t.kind = Tok::Symbol;
        t.text = c;
        return t;
    }

private:
    static bool isHexDigit(QChar d)
    {
        return d.isDigit() || (d >= QLatin1Char('a') && d <= QLatin1Char('f'))
               || (d >= QLatin1Char('A') && d <= QLatin1Char('F'));
    }

    // A // comment runs to its newline, which is left in place so the next pass counts it.
    void skipSpace()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c == QLatin1Char('\n')) {
                ++m_line;
                ++m_i;
            } else if (c.isSpace()) {
                ++m_i;
            } else if (c == QLatin1Char('/') && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == QLatin1Char('/')) {
                while (m_i < m_s.size() && m_s.at(m_i) != QLatin1Char('\n'))
                    ++m_i;
            } else {
                break;
            }
        }
    }

    // 'abc''d'#13#10'next' ... possibly continued with + on the next line.
    QString readString()
    {
        // Pieces are joined with no separator, so 'ab''c'#13#10'd' reads as ab'c, carriage return,
        // line feed, d.
        QString out;
        for (;;) {
            if (m_i >= m_s.size())
                break;
            const QChar c = m_s.at(m_i);
            if (c == QLatin1Char('\'')) {
                ++m_i;
                for (;;) {
                    // A quoted piece may not run past its line; the error carries the line where
                    // it stopped.
                    if (m_i >= m_s.size() || m_s.at(m_i) == QLatin1Char('\n'))
                        throw EReadError(QStringLiteral("unterminated string"), m_line);
                    const QChar d = m_s.at(m_i++);
                    if (d == QLatin1Char('\'')) {
                        if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('\'')) {
                            out += QLatin1Char('\'');
                            ++m_i;
                            continue;
                        }
                        break;
                    }
                    out += d;
                }
            } else if (c == QLatin1Char('#')) {
                // The code is decimal; '#' with no digits fails toUInt and, like a code above
                // 0x10FFFF, raises an error.
                ++m_i;
                const qsizetype start = m_i;
                while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                    ++m_i;
                bool ok = false;
                const uint code = m_s.mid(start, m_i - start).toUInt(&ok);
                if (!ok || code > 0x10FFFF)
                    throw EReadError(QStringLiteral("invalid character code"), m_line);
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            } else if (c == QLatin1Char('+')) {
                // Continuation: 'first part' +
                //                'second part'
                const qsizetype save = m_i;
                // The '+' is taken only when the next non-blank text starts another piece, so
                // 'a'+'b' reads as ab; otherwise position and line are restored and the '+' is
                // left for the parser as a Symbol.
                const int saveLine = m_line;
                ++m_i;
                skipSpace();
                if (m_i < m_s.size() && (m_s.at(m_i) == QLatin1Char('\'') || m_s.at(m_i) == QLatin1Char('#')))
                    continue;
                m_i = save;
                m_line = saveLine;
                break;
            } else {
                break;
            }
        }
        return out;
    }

    // The whole text, the scan position and the current 1-based line.
    QString m_s;
    qsizetype m_i = 0;
    int m_line = 1;
};

// A reference to a component, made once the whole design is read: `name` in this
// design, or, with `root`, component `name` of the form or data module `root`.
struct Fixup {
    // The object whose property receives the reference, a copy of that property's description, the
    // qualifying form name (empty when unqualified), the component name and the line of the
    // reference for errors.
    QObject *object;
    PropertyInfo property;
    QString root;
    QString name;
    int line;
};

// Keeps one token of lookahead in m_tok, filled by the constructor. m_root is set by the first
// body call and anchors name lookups; references pile up in m_fixups until finish.
class Reader {
public:
    Reader(const QString &text, const THandlers *handlers) : m_lex(text), m_handlers(handlers)
    {
        advance();
    }

    // Reads "object Name: TClass" and returns name and class.
    std::pair<QString, QString> header()
    {
        // The keywords are matched case-insensitively; the class name is returned unchecked, and
        // each caller decides what to do with it.
        expectIdent(QStringLiteral("object"));
        if (m_tok.kind != Tok::Ident)
            fail(QStringLiteral("component name expected"));
        const QString name = m_tok.text;
        advance();
        expectSymbol(QStringLiteral(":"));
        if (m_tok.kind != Tok::Ident)
            fail(QStringLiteral("class name expected"));
        const QString cls = m_tok.text;
        advance();
        return {name, cls};
    }

    // Marks a component as loading before any of its properties are set, then reads lines up to
    // "end" in any case. Running out of text first is an error, a nested "object" recurses through
    // child, and any other line is a property or event.
    void body(QObject *o, QObject *root)
    {
        // Only the outermost call sets the root; nested calls pass the same root along.
        if (!m_root)
            m_root = root;
        if (auto *c = dynamic_cast<TComponent *>(o))
            c->SetLoading(true);
        while (!(m_tok.kind == Tok::Ident && m_tok.text.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)) {
            if (m_tok.kind == Tok::End)
                fail(QStringLiteral("\"end\" expected"));
            if (m_tok.kind == Tok::Ident && m_tok.text.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0) {
                child(o);
                continue;
            }
            propertyLine(o);
        }
        advance(); // end
    }

    // Must follow the root's body. Trailing text is rejected, then references are resolved in
    // order of appearance: unqualified names or names qualified with this root are sought in this
    // design and then among registered forms, names of another registered form are sought in that
    // form, and the rest are deferred.
    void finish()
    {
        if (m_tok.kind != Tok::End)
            fail(QStringLiteral("text after the last \"end\""));
        for (const Fixup &f : m_fixups) {
            const QString shown = f.root.isEmpty() ? f.name : f.root + QLatin1Char('.') + f.name;
            QObject *target = nullptr;
            if (f.root.isEmpty() || isRoot(f.root)) {
                target = resolve(f.name);
                // A form or data module may be named by itself.
                if (!target && f.root.isEmpty())
                    target = FindGlobalComponent(f.name);
            } else if (QObject *other = FindGlobalComponent(f.root)) {
                target = FindComponent(other, f.name);
            } else {
                // That form or data module is not read yet: the reference is made when
                // it is (ResolveGlobalFixups).
                AddGlobalFixup(f.object, f.root, f.name, [property = f.property, object = f.object](QObject *t) {
                    if (property.componentClass && !property.componentClass->cast(t))
                        return false;
                    property.write(object, QVariant::fromValue(t));
                    return true;
                });
                continue;
            }
            // A missing target or one of the wrong class stops the read at the reference's own
            // line, naming it as written (Form.Component).
            if (!target)
                throw EReadError(QStringLiteral("component \"%1\" not found").arg(shown), f.line);
            if (f.property.componentClass && !f.property.componentClass->cast(target))
                throw EReadError(QStringLiteral("component \"%1\" is not a %2")
                                     .arg(shown, QString::fromLatin1(f.property.componentClass->className())),
                                 f.line);
            f.property.write(f.object, QVariant::fromValue(target));
        }
    }

    // Errors point at the line of the current lookahead token.
    [[noreturn]] void fail(const QString &message) { throw EReadError(message, m_tok.line); }

private:
    void advance() { m_tok = m_lex.next(); }

    void expectIdent(const QString &word)
    {
        if (m_tok.kind != Tok::Ident || m_tok.text.compare(word, Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("\"%1\" expected").arg(word));
        advance();
    }

    void expectSymbol(const QString &s)
    {
        if (m_tok.kind != Tok::Symbol || m_tok.text != s)
            fail(QStringLiteral("\"%1\" expected").arg(s));
        advance();
    }

    bool isRoot(const QString &name) const
    {
        return m_root && m_root->objectName().compare(name, Qt::CaseInsensitive) == 0;
    }

    // The root matches by its own name first; any other name is sought among the root's
    // components.
    QObject *resolve(const QString &name)
    {
        if (m_root && m_root->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return m_root;
        return FindComponent(m_root, name);
    }

    // A child already present with the same name (case-insensitively, the last match winning) is
    // reused and only its properties are read; the class in the text is not compared with it. A
    // new object gets the parent, the name, and is shown when the parent is already visible, since
    // a widget added to a shown parent otherwise stays hidden.
    void child(QObject *parent)
    {
        const int line = m_tok.line;
        const auto [name, cls] = header();
        QObject *existing = nullptr;
        for (QObject *c : parent->children())
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                existing = c;
        QObject *o = existing;
        if (!o) {
            const ClassInfo *info = ClassRegistry::instance().find(cls);
            if (!info)
                throw EReadError(QStringLiteral("class %1 not found").arg(cls), line);
            try {
                o = info->create(parent);
            } catch (const std::exception &e) {
                // A constructor's exception becomes a read error at the object's header line.
                throw EReadError(QString::fromLocal8Bit(e.what()), line);
            }
            o->setObjectName(name);
            if (auto *w = qobject_cast<QWidget *>(o); w && w->parentWidget() && w->parentWidget()->isVisible())
                w->show();
        }
        body(o, m_root);
    }

    // Reads a dotted path up to '='. A one-part name is tried as an event first, so an event wins
    // over a property of the same name. Only font parts, a list's Strings and binary Data are
    // accepted as parts; the bare name also works, so "Lines = (…)" reads like "Lines.Strings =
    // (…)".
    void propertyLine(QObject *o)
    {
        if (m_tok.kind != Tok::Ident)
            fail(QStringLiteral("property name expected"));
        QStringList path{m_tok.text};
        advance();
        while (m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String(".")) {
            advance();
            if (m_tok.kind != Tok::Ident)
                fail(QStringLiteral("property name expected"));
            path << m_tok.text;
            advance();
        }
        // The line of the '=' token is the one reported for errors about this property.
        const int line = m_tok.line;
        expectSymbol(QStringLiteral("="));

        const ClassRegistry &reg = ClassRegistry::instance();
        if (path.size() == 1) {
            for (const EventInfo &e : reg.events(o->metaObject())) {
                if (e.name.compare(path.front(), Qt::CaseInsensitive) == 0) {
                    bindEvent(o, e, line);
                    return;
                }
            }
        }
        const PropertyInfo *p = nullptr;
        const auto props = reg.properties(o->metaObject());
        for (const auto &candidate : props)
            if (candidate.name.compare(path.front(), Qt::CaseInsensitive) == 0)
                p = &candidate;
        if (!p)
            throw EReadError(QStringLiteral("property %1.%2 does not exist")
                                 .arg(o->objectName(), path.join(QLatin1Char('.'))), line);
        const QString sub = path.mid(1).join(QLatin1Char('.'));
        if (p->kind == PropertyKind::Font && !sub.isEmpty()) {
            // Read, change one field, write back: each Font.X line changes only its own part, and
            // later lines build on earlier ones.
            TFont f = p->read(o).value<TFont>();
            fontField(f, sub, line);
            p->write(o, QVariant::fromValue(f));
            return;
        }
        if (!sub.isEmpty()
            && !(p->kind == PropertyKind::StringList && sub.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0)
            && !(p->kind == PropertyKind::Binary && sub.compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0))
            throw EReadError(QStringLiteral("property %1 has no part %2").arg(p->name, sub), line);
        value(o, *p, line);
    }

    // The handler name is looked up in the handlers given to the read; without them every event
    // line fails. assign rejects a handler of the wrong signature, and the recorded name lets
    // Writer write it back.
    void bindEvent(QObject *o, const EventInfo &e, int line)
    {
        if (m_tok.kind != Tok::Ident)
            fail(QStringLiteral("handler name expected"));
        const QString handler = m_tok.text;
        advance();
        const std::any *fn = m_handlers ? m_handlers->Find(handler) : nullptr;
        if (!fn)
            throw EReadError(QStringLiteral("handler %1 for %2.%3 not found").arg(handler, o->objectName(), e.name), line);
        if (!e.assign(o, *fn))
            throw EReadError(QStringLiteral("handler %1 does not fit %2.%3").arg(handler, o->objectName(), e.name), line);
        SetBoundHandler(o, e.name, handler);
    }

    // A number is accepted only when it is one of the type's values, or when the type lists none;
    // names compare case-insensitively. With values 0, 1 and 2, "1" gives 1 and "5" is an error.
    int identValue(const QStringList &names, const QList<int> &values)
    {
        if (m_tok.kind == Tok::Integer) {
            // A number stands for one of the type's values: any other would make a
            // value the enumeration cannot hold.
            const int line = m_tok.line;
            const int v = number().toInt();
            if (!values.isEmpty() && !values.contains(v))
                throw EReadError(QStringLiteral("invalid value %1").arg(v), line);
            return v;
        }
        if (m_tok.kind != Tok::Ident)
            fail(QStringLiteral("identifier expected"));
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(m_tok.text, Qt::CaseInsensitive) == 0) {
                advance();
                return values.at(i);
            }
        // fail never returns, so no value is needed after it.
        fail(QStringLiteral("invalid value %1").arg(m_tok.text));
    }

    // Members are ORed together: [A, C] with A=1 and C=4 gives 5, [] gives 0, and a trailing comma
    // as in [A,] is accepted.
    int setValue(const QStringList &names, const QList<int> &values)
    {
        expectSymbol(QStringLiteral("["));
        int bits = 0;
        while (!(m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String("]"))) {
            bits |= identValue(names, values);
            if (m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String(","))
                advance();
            else if (!(m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String("]")))
                fail(QStringLiteral("\",\" or \"]\" expected"));
        }
        advance();
        return bits;
    }

    QVariant number()
    {
        QString t = m_tok.text;
        const bool isFloat = m_tok.kind == Tok::Float;
        if (m_tok.kind != Tok::Integer && m_tok.kind != Tok::Float)
            fail(QStringLiteral("number expected"));
        advance();
        bool ok = false;
        if (isFloat) {
            const double d = t.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("invalid number %1").arg(t));
            return d;
        }
        bool negative = t.startsWith(QLatin1Char('-'));
        if (negative)
            t.remove(0, 1);
        qlonglong v;
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            v = qlonglong(t.mid(2).toULongLong(&ok, 16));
        else if (t.startsWith(QLatin1Char('$')))
            v = qlonglong(t.mid(1).toULongLong(&ok, 16));
        else
            v = t.toLongLong(&ok);
        if (!ok)
            throw EReadError(QStringLiteral("invalid number %1").arg(m_tok.text), m_tok.line);
        return negative ? -v : v;
    }

    // A colour is an identifier known to IdentToColor or a number kept to its low 32 bits.
    TColor color()
    {
        if (m_tok.kind == Tok::Ident) {
            const auto c = IdentToColor(m_tok.text);
            if (!c)
                fail(QStringLiteral("invalid colour %1").arg(m_tok.text));
            advance();
            return *c;
        }
        return TColor(quint32(number().toLongLong()));
    }

    QString string()
    {
        if (m_tok.kind != Tok::String)
            fail(QStringLiteral("string expected"));
        const QString s = m_tok.text;
        advance();
        return s;
    }

    // Sets one font part from the value that follows; an unknown part is an error at the
    // property's line.
    void fontField(TFont &f, const QString &field, int line)
    {
        if (field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
            f.Name = string();
        } else if (field.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0) {
            f.Height = number().toInt();
        } else if (field.compare(QLatin1String("Size"), Qt::CaseInsensitive) == 0) {
            // Points become a negative pixel height at 96 dpi: Size = 9 gives -qRound(12.0) = -12,
            // Size = 10 gives -13.
            f.Height = -qRound(number().toInt() * 96.0 / 72.0);
        } else if (field.compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0) {
            f.Color = color();
        } else if (field.compare(QLatin1String("Style"), Qt::CaseInsensitive) == 0) {
            const EnumNames *styles = ClassRegistry::instance().enumType(QMetaType::fromType<TFontStyles>().id());
            f.Style = TFontStyles::fromInt(setValue(styles->names, styles->values));
        } else if (field.compare(QLatin1String("Charset"), Qt::CaseInsensitive) == 0) {
            if (m_tok.kind == Tok::Ident) {
                const auto cs = IdentToCharset(m_tok.text);
                if (!cs)
                    fail(QStringLiteral("invalid character set %1").arg(m_tok.text));
                advance();
                f.Charset = *cs;
            } else {
                f.Charset = number().toInt();
            }
        } else if (field.compare(QLatin1String("Pitch"), Qt::CaseInsensitive) == 0) {
            // Pitch's single value token is consumed and dropped.
            advance(); // kept by older designs; fonts choose their own pitch here
        } else {
            throw EReadError(QStringLiteral("font has no part %1").arg(field), line);
        }
    }

    // Parses the value for the property's kind and writes it; component references are only
    // recorded here, and any exception from the write becomes a read error at the property's line.
    void value(QObject *o, const PropertyInfo &p, int line)
    {
        QVariant v;
        switch (p.kind) {
        case PropertyKind::Integer:
            v = number();
            break;
        case PropertyKind::Float:
            v = number().toDouble();
            break;
        case PropertyKind::Boolean:
            // True and False compare case-insensitively.
            if (m_tok.kind == Tok::Ident && m_tok.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                v = true;
            else if (m_tok.kind == Tok::Ident && m_tok.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                v = false;
            else
                fail(QStringLiteral("True or False expected"));
            advance();
            break;
        case PropertyKind::String:
            v = string();
            break;
        case PropertyKind::Enum:
            v = identValue(p.enumNames, p.enumValues);
            break;
        case PropertyKind::Set:
            v = setValue(p.enumNames, p.enumValues);
            break;
        case PropertyKind::Color:
            v = QVariant::fromValue(color());
            break;
        case PropertyKind::Font:
            // fail throws, so this case never falls through to the next.
            fail(QStringLiteral("a font is given by its parts (Font.Name = ...)"));
        // Strings follow one another with no separators until ')'; any other token, including the
        // end of the text, fails in string().
        case PropertyKind::StringList: {
            expectSymbol(QStringLiteral("("));
            QStringList list;
            while (!(m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String(")")))
                list << string();
            advance();
            v = list;
            break;
        }
        case PropertyKind::Binary:
            if (m_tok.kind != Tok::Binary)
                fail(QStringLiteral("binary data expected"));
            v = m_tok.bytes;
            advance();
            break;
        case PropertyKind::Component: {
            if (m_tok.kind != Tok::Ident)
                fail(QStringLiteral("component name expected"));
            QString root;
            QString name = m_tok.text;
            advance();
            // In "Form.Component" the first name becomes the qualifying form.
            if (m_tok.kind == Tok::Symbol && m_tok.text == QLatin1String(".")) {
                advance();
                if (m_tok.kind != Tok::Ident)
                    fail(QStringLiteral("component name expected after %1.").arg(name));
                root = name;
                name = m_tok.text;
                advance();
            }
            // The property keeps its current value until finish writes the reference.
            m_fixups.push_back({o, p, root, name, line});
            return;
        }
        }
        try {
            p.write(o, v);
        } catch (const std::exception &e) {
            throw EReadError(QString::fromLocal8Bit(e.what()), line);
        }
    }

    Lexer m_lex;
    Token m_tok;
    const THandlers *m_handlers;
    QObject *m_root = nullptr;
    std::vector<Fixup> m_fixups;
};

// Registers the root before reading so other designs can refer to it. On any failure the loading
// state is cleared and the exception passed on; Loaded and the global fixups aimed at this root
// run only after a complete read.
void read(QObject *root, Reader &reader)
{
    // Other designs may name this one's components from now on.
    RegisterGlobalComponent(root);
    SetLoadingState(root, true);
    try {
        reader.body(root, root);
        reader.finish();
    } catch (...) {
        SetLoadingState(root, false);
        throw;
    }
    CallLoaded(root);
    ResolveGlobalFixups(root);
}

} // namespace

// The header's class is ignored, so the text may be read into an existing object of any class;
// children it already has are reused by name.
void ReadComponentText(QObject *root, const QString &text, const THandlers *handlers)
{
    Reader reader(text, handlers);
    const auto [name, cls] = reader.header();
    if (!name.isEmpty())
        root->setObjectName(name);
    read(root, reader);
}

QObject *CreateComponentFromText(const QString &text, QObject *parent, const THandlers *handlers)
{
    Reader reader(text, handlers);
    const auto [name, cls] = reader.header();
    const ClassInfo *info = ClassRegistry::instance().find(cls);
    if (!info)
        throw EReadError(QStringLiteral("class %1 not found").arg(cls), 1);
    std::unique_ptr<QObject> root(info->create(parent));
    root->setObjectName(name);
    read(root.get(), reader);
    return root.release();
}

// The path may name a Qt resource or a file; its contents are taken as UTF-8.
void ReadDesign(QObject *root, const QString &resourcePath, const THandlers *handlers)
{
    QFile f(resourcePath);
    if (!f.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("form design %1 not found").arg(resourcePath), 0);
    ReadComponentText(root, QString::fromUtf8(f.readAll()), handlers);
}

} // namespace hv::forms
