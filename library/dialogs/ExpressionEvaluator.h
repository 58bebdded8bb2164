#pragma once
// The arithmetic behind the expression dialog. An expression is split into tokens
// kept as text, checked, put into postfix order and evaluated on a stack of texts;
// every intermediate value is written with 15 significant digits and read back, so
// each step rounds the way the values shown to the user do.
//
// Operators: "(", ")", "^", "*", "/", "+", "-" and, after checking, "~" for a unary
// minus. Their ranks are not the usual precedence: a lower rank binds tighter and
// operators of equal rank group to the right, so 8-2+1 is 5 and 2^3^2 is 512.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace hv::expr {

// Why an evaluation stopped; the text is shown to the user.
class EvaluationError : public std::runtime_error {
public:
    enum Kind {
        BadNumber,     // an operand that is no number
        ExponentRule,  // a negative base with a fractional exponent
        ZeroDivide,    // division by zero
        InvalidOp,     // the logarithm of a zero base
        Overflow,      // a result too large to hold
        Incomplete,    // operators and operands do not add up to one value
    };
    EvaluationError(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

inline const QString kExponentRuleMessage = QStringLiteral("違反指數規則");

// True for a non-empty token that is none of the operator symbols (including "~").
bool isOperand(const QString &token);
// "(" 1, ")" 2, "^" 3, "~" 4, "*" 5, "/" 6, "+" 7, "-" 8, anything else -1.
int rank(const QString &token);

// Operator symbols become one-character tokens; every run of other characters
// between them is one operand, blanks and letters included.
QStringList split(const QString &expression);

// -1 when the tokens form an acceptable expression, otherwise the index of the
// offending token in `tokens` as they were passed in. A unary minus becomes "~" and
// a unary plus is removed (whatever the result), so on return the index may no
// longer point into `tokens`: locate the offending token in the list as split.
int check(QStringList &tokens);

// Checked tokens in postfix order.
QStringList toPostfix(const QStringList &tokens);

// The value of a postfix list. Throws EvaluationError.
double evaluatePostfix(const QStringList &postfix);

// Split, check, convert and evaluate in one step; throws EvaluationError with the
// kind Incomplete when the check refuses the expression.
double evaluate(const QString &expression);

// Text of a value with at most 15 significant digits: "5", "0.3", "-8",
// "1.5E-5", "1E15".
QString floatToText(double value);
// Reads a number as the user types it: blanks around it, an optional sign, digits
// with an optional ".", an optional exponent. False for anything else and for
// values too large to hold.
bool textToFloat(const QString &text, double &value);
// textToFloat that throws EvaluationError(BadNumber) for a bad number.
double textToFloatChecked(const QString &text);

} // namespace hv::expr
