// Typed dates and expressions as the edits see them, one call each. Peers in the same
// run: Qt's own date parser on the same text, and a plain number conversion, to show
// what the rules of the library cost over the bare work.
#include "library/dialogs/ExpressionEvaluator.h"
#include "library/kwdbctrls/DateText.h"

#include <QDate>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

const QString kDates[] = {
    QStringLiteral("2023/1/5"),   QStringLiteral("20230105"), QStringLiteral("2023.01.05"),
    QStringLiteral("0105"),       QStringLiteral("95/1/5"),   QStringLiteral("2023/13/1"),
    QStringLiteral(" 2023 / 12 / 31 "),
};

void DateTextToDateGregorian(benchmark::State &state)
{
    const QString &text = kDates[state.range(0)];
    for (auto _ : state) {
        TDateTime date = 0;
        benchmark::DoNotOptimize(DateTextToDate(text, kGregorianDateStyle, date));
        benchmark::DoNotOptimize(date);
    }
    state.SetLabel(text.toStdString());
}
BENCHMARK(DateTextToDateGregorian)->DenseRange(0, 6);

void DateTextToDateRepublic(benchmark::State &state)
{
    const QString text = QStringLiteral("112-01-05");
    for (auto _ : state) {
        TDateTime date = 0;
        benchmark::DoNotOptimize(DateTextToDate(text, kRepublicDateStyle, date));
        benchmark::DoNotOptimize(date);
    }
}
BENCHMARK(DateTextToDateRepublic);

// Peer: Qt's parser for one fixed pattern, no alternatives, no century rule.
void QDateFromString(benchmark::State &state)
{
    const QString text = QStringLiteral("2023/1/5");
    const QString pattern = QStringLiteral("yyyy/M/d");
    for (auto _ : state)
        benchmark::DoNotOptimize(QDate::fromString(text, pattern));
}
BENCHMARK(QDateFromString);

void DateToDateText(benchmark::State &state)
{
    const TDateTime date = hv::dates::fromDate(QDate(2023, 1, 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(DateToDateText(kRepublicDateStyle, date));
}
BENCHMARK(DateToDateText);

QString expressionOfLength(int terms)
{
    // (1.5+2)*3^2/4-... : a mix of every operator, parentheses and a unary minus.
    QString text = QStringLiteral("-1");
    for (int i = 1; i < terms; ++i) {
        switch (i % 4) {
        case 0: text += QStringLiteral("+%1.25").arg(i); break;
        case 1: text += QStringLiteral("*(%1-0.5)").arg(i); break;
        case 2: text += QStringLiteral("/%1").arg(i); break;
        default: text += QStringLiteral("-2^%1").arg(i % 5); break;
        }
    }
    return text;
}

void Evaluate(benchmark::State &state)
{
    const QString text = expressionOfLength(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::expr::evaluate(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("terms");
}
BENCHMARK(Evaluate)->Arg(1)->Arg(4)->Arg(16)->Arg(256);

// Peer: converting the operands alone, the least any evaluator of this text must do.
void ConvertOperandsOnly(benchmark::State &state)
{
    const QStringList tokens = hv::expr::split(expressionOfLength(int(state.range(0))));
    for (auto _ : state) {
        double sum = 0;
        for (const QString &token : tokens) {
            bool ok = false;
            sum += token.toDouble(&ok);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ConvertOperandsOnly)->Arg(16)->Arg(256);

void FloatToText(benchmark::State &state)
{
    double value = 1.0 / 3.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hv::expr::floatToText(value));
}
BENCHMARK(FloatToText);

} // namespace

BENCHMARK_MAIN();
