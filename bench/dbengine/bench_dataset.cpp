// The dataset layer over a memory table of 100,000 records: appending, scrolling from
// end to end, locating, moving by bookmark. The dataset reads one record at a time from
// its cursor; nothing here may grow with a copy of the table.

#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TMemoryTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Records per table in every benchmark below; the keys fill writes run from 0 to one less than
// this.
constexpr int kRecords = 100000;

// The order is set before Open, so the table opens already ordered on those fields. NAME's width
// of 20 holds the nine characters fill writes, e.g. EMP007919.
std::unique_ptr<TMemoryTable> makeTable(const QString &order)
{
    auto t = std::make_unique<TMemoryTable>();
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("NAME", ftString, 20);
    t->FieldDefs().Add("SALARY", ftCurrency);
    t->CreateTable();
    t->SetIndexFieldNames(order);
    t->Open();
    return t;
}

void fill(TMemoryTable &t)
{
    t.DisableControls();
    TField *id = t.FieldByName("ID");
    TField *name = t.FieldByName("NAME");
    TField *salary = t.FieldByName("SALARY");
    for (int i = 0; i < kRecords; ++i) {
        t.Append();
        // Keys arrive out of order, as they do in real use.
        const int key = int((i * 7919LL) % kRecords);
        id->SetAsInteger(key);
        name->SetAsString(QStringLiteral("EMP%1").arg(key, 6, 10, QLatin1Char('0')));
        salary->SetAsFloat(30000 + key % 5000);
        t.Post();
    }
    t.EnableControls();
}

void BM_AppendKeyed(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh table each iteration, so the time covers creating and opening it as well as the
        // 100,000 posts.
        auto t = makeTable("ID");
        fill(*t);
        benchmark::DoNotOptimize(t->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AppendKeyed)->Unit(benchmark::kMillisecond);

void BM_ScrollAll(benchmark::State &state)
{
    auto t = makeTable("ID");
    fill(*t);
    TField *salary = t->FieldByName("SALARY");
    for (auto _ : state) {
        double sum = 0;
        t->DisableControls();
        for (t->First(); !t->Eof(); t->Next())
            sum += salary->AsFloat();
        t->EnableControls();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ScrollAll)->Unit(benchmark::kMillisecond);

void BM_LocateLast(benchmark::State &state)
{
    auto t = makeTable("ID");
    fill(*t);
    // Locate searches NAME, not ID, the field the table is ordered by. Key 99,999 padded to six
    // digits is EMP099999, which fill always writes.
    for (auto _ : state)
        benchmark::DoNotOptimize(t->Locate("NAME", QStringLiteral("EMP099999")));
}
BENCHMARK(BM_LocateLast)->Unit(benchmark::kMillisecond);

void BM_FindKey(benchmark::State &state)
{
    auto t = makeTable("ID");
    fill(*t);
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->FindKey({key}));
        // 4099 is prime and so shares no factor with 100,000. The keys 0, 4099, 8198 and so on
        // visit all 100,000 before repeating, and each of them exists.
        key = (key + 4099) % kRecords;
    }
}
BENCHMARK(BM_FindKey);

void BM_EditInPlace(benchmark::State &state)
{
    auto t = makeTable("ID");
    fill(*t);
    // Record 50,000 is edited over and over. SALARY grows by 1 per iteration, and ID, the order
    // field, is never touched.
    t->SetRecNo(kRecords / 2);
    TField *salary = t->FieldByName("SALARY");
    for (auto _ : state) {
        t->Edit();
        salary->SetAsFloat(salary->AsFloat() + 1);
        t->Post();
    }
}
BENCHMARK(BM_EditInPlace);

} // namespace

BENCHMARK_MAIN();
