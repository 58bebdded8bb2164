/*
 * Tests the hv::expr functions of the expression evaluator without a GUI, with one data and test
 * slot pair per function. split cuts text into operator, parenthesis and operand tokens; check
 * validates that list in place, rewriting leading signs, and returns the offending token's index
 * or -1; toPostfix orders a checked list into postfix. evaluate takes the raw text and returns a
 * double or throws EvaluationError with a kind and a message. floatToText and textToFloat convert
 * between double and text, and the 15-digit rounding of floatToText shows in the values evaluate
 * is expected to give.
 */
#include "library/dialogs/ExpressionEvaluator.h"

#include <QTest>

#include <cmath>
#include <limits>

using hv::expr::EvaluationError;

// Lets the enum be a QTest data column, which QFETCH needs.
Q_DECLARE_METATYPE(EvaluationError::Kind)

class TestExpressionEvaluator : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("every symbol") << "(1+2)*3-4/5^6"
                                      << QStringList{"(", "1", "+", "2", ")", "*", "3", "-", "4", "/", "5", "^", "6"};
        // Blanks are not separators: they stay inside the operand next to them, so " 1 + 2" yields
        // " 1 " and " 2".
        QTest::newRow("blanks kept in operands") << " 1 + 2" << QStringList{" 1 ", "+", " 2"};
        QTest::newRow("letters are operand text") << "a1*b" << QStringList{"a1", "*", "b"};
        // The tilde is not a split symbol; it only appears as a token when check writes it.
        QTest::newRow("tilde is not split") << "~3" << QStringList{"~3"};
    }
    void split()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, tokens);
        QCOMPARE(hv::expr::split(expression), tokens);
    }

    void check_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("offending");
        // An offending index of -1 means the list was accepted. A minus at the start or after an
        // opening parenthesis becomes the token ~, and a plus in those places is dropped.
        QTest::addColumn<QStringList>("checked"); // the tokens after the check

        QTest::newRow("one operand") << "5" << -1 << QStringList{"5"};
        QTest::newRow("binary") << "8-2" << -1 << QStringList{"8", "-", "2"};
        QTest::newRow("leading minus is unary") << "-3^2" << -1 << QStringList{"~", "3", "^", "2"};
        QTest::newRow("minus after parenthesis") << "(-2)^3" << -1 << QStringList{"(", "~", "2", ")", "^", "3"};
        QTest::newRow("minus before parenthesis") << "-(1)" << -1 << QStringList{"~", "(", "1", ")"};
        QTest::newRow("leading plus removed") << "+5" << -1 << QStringList{"5"};
        QTest::newRow("plus after parenthesis removed") << "(+5)" << -1 << QStringList{"(", "5", ")"};
        // A parenthesis left open is reported at the last token, here index 3 for "3".
        QTest::newRow("unclosed parenthesis: last token") << "2*(3" << 3 << QStringList{"2", "*", "(", "3"};
        QTest::newRow("unopened parenthesis") << "2)" << 1 << QStringList{"2", ")"};
        QTest::newRow("parenthesis closed too often") << "(2))" << 3 << QStringList{"(", "2", ")", ")"};
        QTest::newRow("leading asterisk") << "*3" << 0 << QStringList{"*", "3"};
        QTest::newRow("trailing asterisk") << "2*" << 1 << QStringList{"2", "*"};
        QTest::newRow("two asterisks") << "2**3" << 1 << QStringList{"2", "*", "*", "3"};
        QTest::newRow("power without base") << "^2" << 0 << QStringList{"^", "2"};
        // Where two operators meet, the first of them is reported: 0 for "--5", and 1 for the "*"
        // in "2*-3" and the "+" in "2+*3".
        QTest::newRow("double minus") << "--5" << 0 << QStringList{"-", "-", "5"};
        QTest::newRow("sign after operator") << "2*-3" << 1 << QStringList{"2", "*", "-", "3"};
        QTest::newRow("plus before operator") << "2+*3" << 1 << QStringList{"2", "+", "*", "3"};
        QTest::newRow("lone parenthesis") << "(" << 0 << QStringList{"("};
        QTest::newRow("lone minus") << "-" << 0 << QStringList{"-"};
        // The index points into the list as split, before the unary plus goes.
        QTest::newRow("index before removal") << "+5*" << 2 << QStringList{"5", "*"};
    }
    void check()
    {
        QFETCH(QString, expression);
        QFETCH(int, offending);
        QFETCH(QStringList, checked);
        QStringList tokens = hv::expr::split(expression);
        QCOMPARE(hv::expr::check(tokens), offending);
        QCOMPARE(tokens, checked);
    }

    void postfix_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("postfix");
        // Operators of one rank group from the right here, not only power: 8-2+1 becomes 8 2 1 +
        // -, that is 8-(2+1), and 8/2*2 is 8/(2*2).
        QTest::newRow("minus then plus") << "8-2+1" << "8 2 1 + -";
        QTest::newRow("power groups right") << "2^3^2" << "2 3 2 ^ ^";
        // Unary minus ranks below power, so -3^2 is -(3^2).
        QTest::newRow("unary minus below power") << "-3^2" << "3 2 ^ ~";
        QTest::newRow("parentheses") << "(1+2)*3" << "1 2 + 3 *";
        QTest::newRow("times before plus") << "2+3*4" << "2 3 4 * +";
        QTest::newRow("times then plus") << "2*3+4" << "2 3 * 4 +";
        QTest::newRow("divide then times") << "8/2*2" << "8 2 2 * /";
        QTest::newRow("third times three") << "1/3*3" << "1 3 3 * /";
    }
    void postfix()
    {
        QFETCH(QString, expression);
        QFETCH(QString, postfix);
        QStringList tokens = hv::expr::split(expression);
        QCOMPARE(hv::expr::check(tokens), -1);
        QCOMPARE(hv::expr::toPostfix(tokens).join(QLatin1Char(' ')), postfix);
    }

    void evaluate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("value");
        // Because of that grouping, 8-2+1 is 5 and 8/2*2 is 2; the other two rows come out the
        // same either way.
        QTest::newRow("8-2+1") << "8-2+1" << "5";
        QTest::newRow("8+2-1") << "8+2-1" << "9";
        QTest::newRow("8/2*2") << "8/2*2" << "2";
        QTest::newRow("8*2/2") << "8*2/2" << "8";
        // 2^(3^2) = 2^9 = 512.
        QTest::newRow("2^3^2") << "2^3^2" << "512";
        QTest::newRow("-3^2") << "-3^2" << "-9";
        QTest::newRow("(-2)^3") << "(-2)^3" << "-8";
        QTest::newRow("(-2)^2") << "(-2)^2" << "4";
        QTest::newRow("(-2)^-1 inside parentheses") << "(-2)^(-1)" << "-0.5";
        QTest::newRow("+5") << "+5" << "5";
        QTest::newRow("blanks") << "1 + 2" << "3";
        QTest::newRow("single operand with blanks") << " 7 " << "7";
        QTest::newRow("single operand normalised") << "1.50" << "1.5";
        QTest::newRow("parentheses") << "2*(3+4)" << "14";
        QTest::newRow("unary minus of a group") << "-(2+3)" << "-5";
        // Results are written to 15 significant digits, so 0.1+0.2 shows as 0.3.
        QTest::newRow("rounded to 15 digits") << "0.1+0.2" << "0.3";
        QTest::newRow("one third") << "1/3" << "0.333333333333333";
        // Each step is rounded: 1/3 becomes 0.333333333333333, and three times that is
        // 0.999999999999999, not 1.
        QTest::newRow("each step rounds") << "(1/3)*3" << "0.999999999999999";
        // The fifteenth significant digit of the root of 2 rounds to a 0 and is dropped, so 14
        // digits remain.
        QTest::newRow("square root") << "2^0.5" << "1.4142135623731";
        QTest::newRow("exponent notation") << "1.5e3" << "1500";
        // 10^15 has 16 integer digits and goes to E notation.
        QTest::newRow("large") << "10^15" << "1E15";
        QTest::newRow("small") << "1/100000" << "1E-5";
        QTest::newRow("negative zero") << "-0" << "0";
    }
    void evaluate()
    {
        QFETCH(QString, expression);
        QFETCH(QString, value);
        QCOMPARE(hv::expr::floatToText(hv::expr::evaluate(expression)), value);
    }

    void evaluationErrors_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<EvaluationError::Kind>("kind");
        QTest::addColumn<QString>("message");
        // Only this row compares the message word for word; the others check the kind and that
        // some message is set. (-2)^3 and (-2)^(-1) evaluate above, while a negative base with a
        // fractional exponent is refused.
        QTest::newRow("negative base, fractional exponent")
            << "(-8)^(1/3)" << EvaluationError::ExponentRule << QStringLiteral("違反指數規則");
        QTest::newRow("division by zero") << "1/0" << EvaluationError::ZeroDivide << QString();
        QTest::newRow("zero by zero") << "0/0" << EvaluationError::ZeroDivide << QString();
        // A zero base is refused with InvalidOp even for the exponent 2.
        QTest::newRow("logarithm of zero") << "0^2" << EvaluationError::InvalidOp << QString();
        QTest::newRow("power overflow") << "10^400" << EvaluationError::Overflow << QString();
        QTest::newRow("product overflow") << "1e308*10" << EvaluationError::Overflow << QString();
        QTest::newRow("bad number") << "abc+1" << EvaluationError::BadNumber << QString();
        // An operand beyond the double range is a BadNumber, just as textToFloat refuses 1e400.
        QTest::newRow("operand too large") << "1e400" << EvaluationError::BadNumber << QString();
        // 2(3) passes the check but leaves two values with no operator between them.
        QTest::newRow("values without operator") << "2(3)" << EvaluationError::Incomplete << QString();
        QTest::newRow("empty parentheses") << "()" << EvaluationError::Incomplete << QString();
        QTest::newRow("operator without operands") << "(+)" << EvaluationError::Incomplete << QString();
        // Incomplete is also what evaluate throws when check refuses the list.
        QTest::newRow("refused by the check") << "2*" << EvaluationError::Incomplete << QString();
    }
    void evaluationErrors()
    {
        QFETCH(QString, expression);
        QFETCH(EvaluationError::Kind, kind);
        QFETCH(QString, message);
        try {
            const double value = hv::expr::evaluate(expression);
            // Reaching QFAIL means no error was thrown; the value is printed to show what came out
            // instead.
            QFAIL(qPrintable(QStringLiteral("evaluated to %1").arg(value)));
        } catch (const EvaluationError &error) {
            QCOMPARE(error.kind(), kind);
            QVERIFY(!error.message().isEmpty());
            if (!message.isEmpty())
                QCOMPARE(error.message(), message);
        }
    }

    void floatToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("integer") << 100.0 << "100";
        QTest::newRow("negative") << -8.0 << "-8";
        QTest::newRow("fraction") << 2.5 << "2.5";
        // Up to 15 integer digits print plain; 16 switch to E notation, with no plus sign and no
        // leading zeros in the exponent.
        QTest::newRow("15 integer digits") << 999999999999999.0 << "999999999999999";
        QTest::newRow("16 integer digits") << 1e15 << "1E15";
        // The mantissa is rounded to 15 significant digits: 1.23456789012345678 becomes
        // 1.23456789012346.
        QTest::newRow("rounded mantissa") << 123456789012345678.0 << "1.23456789012346E17";
        // 0.0001 still prints plain, while 0.00001 is already in E notation.
        QTest::newRow("0.0001 plain") << 0.0001 << "0.0001";
        QTest::newRow("0.00001 scientific") << 0.00001 << "1E-5";
        QTest::newRow("negative scientific") << -0.000015 << "-1.5E-5";
        QTest::newRow("tiny") << 1e-300 << "1E-300";
        QTest::newRow("rounds up a digit") << 0.9999999999999999 << "1";
        // Rounding to 15 digits can carry into a new place: 9.999999999999999 prints as 10.
        QTest::newRow("carry into integer") << 9.999999999999999 << "10";
    }
    void floatToText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(hv::expr::floatToText(value), text);
    }

    void textToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12" << true << 12.0;
        QTest::newRow("blanks around") << " 1.5 " << true << 1.5;
        QTest::newRow("signs") << "-2" << true << -2.0;
        QTest::newRow("plus sign") << "+2" << true << 2.0;
        QTest::newRow("point last") << "1." << true << 1.0;
        QTest::newRow("point first") << ".5" << true << 0.5;
        QTest::newRow("exponent") << "1E5" << true << 100000.0;
        QTest::newRow("negative exponent") << "25e-1" << true << 2.5;
        // Underflow is accepted as 0, while overflow is not.
        QTest::newRow("underflow is zero") << "1e-400" << true << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("blank inside") << "1 2" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
    }
    void textToFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // The sentinel shows that a failed conversion leaves result untouched.
        double result = -123;
        QCOMPARE(hv::expr::textToFloat(text, result), ok);
        QCOMPARE(result, ok ? value : -123.0);
    }
};

QTEST_GUILESS_MAIN(TestExpressionEvaluator)
#include "tst_expressionevaluator.moc"
