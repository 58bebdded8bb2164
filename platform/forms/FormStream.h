#pragma once
// The text form notation: a form (or any component tree) with its components, their
// published properties and their event handlers, as readable, stable text.
//
//   object ExpressionForm: TExpressionForm
//     Left = 200
//     Caption = '運算式'
//     Font.Name = '細明體'
//     OnShow = FormShow
//     object OKButton: TBitBtn
//       Kind = bkOK
//       OnClick = OKButtonClick
//     end
//   end
//
// Strings are quoted with '...' ('' for a quote); control characters are written as
// #n between quoted parts ('line 1'#13#10'line 2'); every other character, Chinese
// included, stands as itself (the text is UTF-8). Sets are [a, b], string lists
// ( 'a' 'b' ), binary data { hex }, colours by name or as 0xBBGGRR, references to other
// components and event handlers by name.

#include "platform/forms/ClassRegistry.h"

#include <QObject>
#include <QString>

#include <stdexcept>

namespace hv::forms {

class EReadError : public std::runtime_error {
public:
    EReadError(const QString &message, int line);
    int Line() const { return m_line; }
    QString Message() const { return m_message; }

private:
    QString m_message;
    int m_line;
};

// The root and every component below it that has a registered class, a name, and is
// not internal to another component. A property is written only when its value differs
// from the value a new object of the class has.
QString WriteComponentText(const QObject *root);

// Reads `text` into the existing `root`: sets its properties, creates the components
// by class name (a named child that already exists is reused), resolves references,
// binds event properties to the handlers by name, then calls Loaded() on each
// component. Throws EReadError on any fault, naming the line.
//
// A reference "Form.Component" names a component of another form or data module. When
// that one has been read already it is resolved at once (an error when it has no such
// component); otherwise it waits until it is read (Component.h, global fix-ups), so
// forms and the data modules they use may be created in any order. The root becomes
// known by its name to the designs read after it, and its own waiting references are
// made once it is loaded.
void ReadComponentText(QObject *root, const QString &text, const THandlers *handlers = nullptr);

// Creates the root object from its class name in the text and reads it.
QObject *CreateComponentFromText(const QString &text, QObject *parent,
                                 const THandlers *handlers = nullptr);

// Reads a design compiled into the program (a Qt resource path such as
// ":/forms/Expression.dfm").
void ReadDesign(QObject *root, const QString &resourcePath, const THandlers *handlers = nullptr);

} // namespace hv::forms
