/*
 * Evaluates arithmetic typed by the user and converts numbers to and from text for it. evaluate
 * runs split, check, toPostfix and evaluatePostfix in that order. check must come before toPostfix
 * because it rewrites a unary minus as "~" and drops a unary plus, and the later stages treat "+"
 * and "-" only as binary. Operands stay text throughout: evaluatePostfix parses each one when an
 * operator pops it and writes each result back through realToText, so every step is rounded to 15
 * significant digits. A failure in any stage is thrown as EvaluationError, whose kind says what
 * went wrong.
 */
#include "library/dialogs/ExpressionEvaluator.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace hv::expr {

namespace {

// The symbols that split cuts out as tokens of their own; "~" is not among them, since only check
// produces it.
bool isSymbolChar(QChar c)
{
    switch (c.unicode()) {
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'^':
        return true;
    default:
        return false;
    }
}

bool isOpenOrClose(const QString &token)
{
    return token == QLatin1String("(") || token == QLatin1String(")");
}

// Values are worked in extended precision and kept to 15 significant digits between
// steps; so 2^0.5 and 10^15, which go through a logarithm, come out as 1.4142135623731
// and 1E15 rather than off in the last digit.
using Real = long double;

// Extended precision can hold values past the double range, so the limit is tested against
// double's maximum: 1E308*10 is finite here yet still reported as Overflow.
Real checkedResult(Real value)
{
    if (std::isnan(value))
        throw EvaluationError(EvaluationError::InvalidOp, QStringLiteral("無效的浮點數運算"));
    if (std::isinf(value) || std::fabs(value) > Real(std::numeric_limits<double>::max()))
        throw EvaluationError(EvaluationError::Overflow, QStringLiteral("浮點數溢位"));
    return value;
}

// Works through exp and log. A positive base takes any exponent; a negative one takes only an
// integer exponent, and the sign comes back from the exponent's parity: (-2)^3 is exp(3·ln 2) = 8,
// then -8 because 3 is odd. The fraction test comes before the zero test, so 0^0.5 is ExponentRule
// while 0^2 is InvalidOp.
Real power(Real base, Real exponent)
{
    if (base > 0)
        return checkedResult(std::exp(exponent * std::log(base)));
    if (exponent != std::trunc(exponent))
        throw EvaluationError(EvaluationError::ExponentRule, kExponentRuleMessage);
    // The value goes through the logarithm of the base, which zero does not have.
    if (base == 0)
        throw EvaluationError(EvaluationError::InvalidOp, QStringLiteral("無效的浮點數運算：零的對數"));
    const Real magnitude = checkedResult(std::exp(exponent * std::log(-base)));
    const bool odd = std::fmod(std::trunc(exponent), Real(2)) != 0;
    return odd ? -magnitude : magnitude;
}

// Reads a number as the user types it: blanks around it, an optional sign, digits
// with an optional ".", an optional exponent; false for anything else and for values
// beyond what a double holds.
bool textToReal(const QString &text, Real &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only the space character counts as a blank here.
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    // The accepted characters are copied into number, so strtold_l parses only what the checks
    // below let through.
    std::string number;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        number += char(text.at(i++).unicode());
    auto isDigit = [&](qsizetype k) {
        return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9');
    };
    int mantissaDigits = 0;
    while (isDigit(i)) {
        number += char(text.at(i++).unicode());
        ++mantissaDigits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (isDigit(i)) {
            number += char(text.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    // The mantissa needs a digit on one side of the point: ".5" and "5." pass, while "." and "-"
    // do not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        number += 'e';
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            number += char(text.at(i++).unicode());
        // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+"
        // fail.
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            number += char(text.at(i++).unicode());
    }
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    // Anything left after the trailing blanks, such as the "2" of "1 2", refuses the whole text.
    if (i != n)
        return false;
    // The user's locale may write the decimal point otherwise; the expression never does.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const Real result = strtold_l(number.c_str(), &end, cLocale);
    // end must reach the end of number. A magnitude past double's maximum fails even though long
    // double would hold it, so an accepted value fits a double.
    if (end != number.c_str() + number.size() || !std::isfinite(result)
        || std::fabs(result) > Real(std::numeric_limits<double>::max()))
        return false;
    // value is written only on success; on false the caller's variable keeps what it had.
    value = result;
    return true;
}

// The BadNumber message quotes the offending text itself, for example an operand "abc" or "1 2".
Real textToRealChecked(const QString &text)
{
    Real value = 0;
    if (!textToReal(text, value))
        throw EvaluationError(EvaluationError::BadNumber,
                              QStringLiteral("'%1' 不是有效的浮點數值").arg(text));
    return value;
}

QString realToText(Real value)
{
    // Zero and non-finite values both come out as "0", so "-0" never appears.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // 15 significant digits, rounded: d.dddddddddddddde±x
    char buffer[64];
    // One digit before the point and 14 after make 15 significant digits, rounded by snprintf;
    // 1234.5 gives 1.23450000000000e+03.
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    const std::string text(buffer);
    const size_t e = text.find('e');
    const bool negative = text[0] == '-';
    std::string digits;
    // Only digits are collected, which skips the sign and whatever decimal separator the locale
    // printed; for 1234.5 digits is "123450000000000".
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9') // the decimal point follows the locale
            digits += text[i];
    }
    // Trailing zeros are dropped, but one digit always stays: "123450000000000" becomes "12345".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The exponent after 'e' gives the place of the first digit, for example 3 for 1234.5.
    const int exponent = std::atoi(text.c_str() + e + 1);

    std::string out = negative ? "-" : "";
    // Plain notation while the integer digits fit into the precision and the value
    // is at least 0.0001; scientific otherwise.
    const int integerDigits = exponent + 1;
    // Scientific form is used past 15 integer digits or below 0.0001. 1E15 has 16 integer digits
    // and prints as "1E15"; 0.000015 has exponent -5 (integerDigits -4) and prints as "1.5E-5".
    if (integerDigits > 15 || integerDigits < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (integerDigits <= 0) {
        out += "0.";
        out += std::string(size_t(-integerDigits), '0');
        out += digits;
    } else if (digits.size() <= size_t(integerDigits)) {
        out += digits;
        out += std::string(size_t(integerDigits) - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(integerDigits));
        out += '.';
        out += digits.substr(size_t(integerDigits));
    }
    return QString::fromLatin1(out.c_str());
}

// Operands are parsed only when popped, so a token that is no number fails when an operator
// consumes it. An empty stack means an operator lacks an operand.
Real pop(QStringList &stack)
{
    if (stack.isEmpty())
        throw EvaluationError(EvaluationError::Incomplete, QStringLiteral("運算式不完整"));
    return textToRealChecked(stack.takeLast());
}

} // namespace

// The message is kept both as the std::runtime_error text, converted with toStdString, and as the
// QString that message() returns.
EvaluationError::EvaluationError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
{
}

// A token is an operand whenever rank knows no operator for it, so blanks or letters inside a
// token still make an operand; "~" does not.
bool isOperand(const QString &token)
{
    return !token.isEmpty() && rank(token) == -1;
}

int rank(const QString &token)
{
    if (token.size() != 1)
        return -1;
    switch (token.at(0).unicode()) {
    case u'(':
        return 1;
    case u')':
        return 2;
    case u'^':
        return 3;
    case u'~':
        return 4;
    case u'*':
        return 5;
    case u'/':
        return 6;
    case u'+':
        return 7;
    case u'-':
        return 8;
    default:
        return -1;
    }
}

// Each symbol first ends the pending operand and is then appended, so "2*(3+4)" yields 2, *, (, 3,
// +, 4, ). A leading "-" becomes a token of its own, which check later turns into "~".
QStringList split(const QString &expression)
{
    QStringList tokens;
    QString operand;
    for (const QChar c : expression) {
        if (isSymbolChar(c)) {
            if (!operand.isEmpty())
                tokens.append(std::exchange(operand, QString()));
            tokens.append(QString(c));
        } else {
            operand.append(c);
        }
    }
    if (!operand.isEmpty())
        tokens.append(operand);
    return tokens;
}

// Makes one pass from left to right, counting the "(" still open, and stops at the first token it
// refuses. A single operand is accepted at once, with no rewriting.
int check(QStringList &tokens)
{
    if (tokens.size() == 1 && isOperand(tokens.at(0)))
        return -1;

    // Removals of a unary "+" are only marked during the pass, so the indices compared and
    // returned still refer to the list as it was passed in.
    std::vector<bool> remove(size_t(tokens.size()), false);
    int open = 0;
    int result = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        const QString prev = i > 0 ? tokens.at(i - 1) : QString();
        const QString next = i + 1 < tokens.size() ? tokens.at(i + 1) : QString();
        if (token == QLatin1String("(")) {
            ++open;
        } else if (token == QLatin1String(")")) {
            if (open == 0) {
                result = i;
                break;
            }
            --open;
        } else if (token == QLatin1String("+") || token == QLatin1String("-")) {
            // A sign is unary when it starts the expression or follows "(", and an operand or "("
            // comes next: in "-(2+3)" the "-" becomes "~". After another operator it is refused,
            // so "2*-3" fails at index 2.
            if ((prev.isEmpty() || prev == QLatin1String("("))
                && (isOperand(next) || next == QLatin1String("("))) {
                if (token == QLatin1String("-"))
                    tokens[i] = QStringLiteral("~");
                else
                    remove[size_t(i)] = true;
            } else if (!isOperand(prev) && !isOpenOrClose(prev)) {
                result = i;
                break;
            } else if (!isOperand(next) && !isOpenOrClose(next)) {
                result = i;
                break;
            }
        } else if (token == QLatin1String("^") || token == QLatin1String("*")
                   || token == QLatin1String("/")) {
            // The other binary operators get the same test on both neighbours, so "*3" fails at
            // index 0.
            if (!(isOperand(prev) || isOpenOrClose(prev)) || !(isOperand(next) || isOpenOrClose(next))) {
                result = i;
                break;
            }
        }
    }
    // Unclosed parentheses are charged to the last token, counted before any removal: "(2+3"
    // returns 3.
    if (result == -1 && open > 0)
        result = int(tokens.size()) - 1;

    // Removing from the end keeps the marked indices valid while entries are taken out. This runs
    // even when a token was refused.
    for (int i = int(tokens.size()) - 1; i >= 0; --i) {
        if (remove[size_t(i)])
            tokens.removeAt(i);
    }
    return result;
}

// Uses an operator stack. An incoming operator moves each stacked operator of lower rank, which
// binds tighter, to the output. It stops at "(" or at an operator of equal or higher rank, so
// equal ranks group to the right. For 2*3+4, "+" (7) pops "*" (5), giving 2 3 * 4 +. For ~2^2, "^"
// (3) stacks on "~" (4), giving 2 2 ^ ~, which is -4.
QStringList toPostfix(const QStringList &tokens)
{
    QStringList output;
    QStringList stack;
    for (const QString &token : tokens) {
        if (token == QLatin1String("(")) {
            stack.append(token);
        } else if (token == QLatin1String(")")) {
            // A ")" flushes operators down to the matching "(" and drops it; when no "(" is on the
            // stack, nothing is dropped.
            while (!stack.isEmpty() && stack.last() != QLatin1String("("))
                output.append(stack.takeLast());
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (isOperand(token)) {
            output.append(token);
        } else {
            for (;;) {
                if (stack.isEmpty() || stack.last() == QLatin1String("(")
                    || rank(stack.last()) >= rank(token)) {
                    stack.append(token);
                    break;
                }
                output.append(stack.takeLast());
            }
        }
    }
    // Whatever remains, including an unmatched "(", goes to the output, where evaluatePostfix
    // refuses a parenthesis as Incomplete.
    while (!stack.isEmpty())
        output.append(stack.takeLast());
    return output;
}

double evaluatePostfix(const QStringList &postfix)
{
    QStringList stack;
    for (const QString &token : postfix) {
        if (isOperand(token)) {
            stack.append(token);
            continue;
        }
        // The unary minus negates the top value alone.
        if (token == QLatin1String("~")) {
            stack.append(realToText(-pop(stack)));
            continue;
        }
        if (token == QLatin1String("(") || token == QLatin1String(")"))
            throw EvaluationError(EvaluationError::Incomplete, QStringLiteral("運算式不完整"));
        // The right operand is on top, so "-", "/" and "^" use below as the left side: 8 3 - gives
        // 5.
        const Real top = pop(stack);
        const Real below = pop(stack);
        Real value = 0;
        switch (token.at(0).unicode()) {
        case u'+':
            value = checkedResult(top + below);
            break;
        case u'-':
            value = checkedResult(below - top);
            break;
        case u'*':
            value = checkedResult(below * top);
            break;
        case u'/':
            // A zero divisor is refused before dividing, so checkedResult never sees the result of
            // x/0.
            if (top == 0)
                throw EvaluationError(EvaluationError::ZeroDivide, QStringLiteral("浮點數除以零"));
            value = checkedResult(below / top);
            break;
        default: // "^"
            value = power(below, top);
            break;
        }
        // Each result goes back as 15-digit text, so the next operator reads it rounded: 0.1 0.2 +
        // is stored as "0.3".
        stack.append(realToText(value));
    }
    // Values left beside the result, as in "2(3)", belong to no operator: the
    // expression means nothing that could be shown as one value.
    if (stack.size() != 1)
        throw EvaluationError(EvaluationError::Incomplete, QStringLiteral("運算式不完整"));
    // The remaining text is parsed once more; a lone operand never consumed by an operator fails
    // here as BadNumber.
    return double(textToRealChecked(stack.first()));
}

double evaluate(const QString &expression)
{
    QStringList tokens = split(expression);
    // Any position that check reports becomes a single Incomplete error, and the position itself
    // is not passed on.
    if (check(tokens) != -1)
        throw EvaluationError(EvaluationError::Incomplete, QStringLiteral("運算式不完整"));
    // Every operand is parsed once before evaluation, so a bad number is reported as BadNumber
    // ahead of any arithmetic error: "1/0+x" fails on "x", not on the division.
    for (const QString &token : std::as_const(tokens)) {
        if (isOperand(token))
            textToFloatChecked(token);
    }
    return evaluatePostfix(toPostfix(tokens));
}

QString floatToText(double value)
{
    // Widening to long double puts the text through the same 15-digit rounding used between steps.
    return realToText(Real(value));
}

bool textToFloat(const QString &text, double &value)
{
    Real result = 0;
    if (!textToReal(text, result))
        return false;
    // Narrowing cannot overflow, because textToReal already refused magnitudes past double's
    // maximum.
    value = double(result);
    return true;
}

double textToFloatChecked(const QString &text)
{
    return double(textToRealChecked(text));
}

} // namespace hv::expr
