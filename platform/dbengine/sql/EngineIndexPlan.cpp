/*
 * Finds which table indexes a virtual-table scan can seek in, and picks a plan for SQLite's
 * xBestIndex. SeekableIndex::of keeps, for each usable index, the leading fields whose order
 * matches SQLite's comparison. choose tries each of them against the constraints SQLite offers,
 * estimates rows and cost, and marks the winner's constraints as arguments. toNumber and
 * fromNumber pack that plan into idxNum, so that the scan can rebuild it when it starts.
 */
#include "platform/dbengine/sql/EngineIndexPlan.h"

#include "platform/dbengine/sql/SqliteValue.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace hv::sql {

namespace {

// Types outside this list end an index's usable prefix in of().
bool seekableType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes: return true;
    default: return false;
    }
}

// Whether SQLite compares values of the field, under the constraint's collation, as
// SqliteValue::compare does with the table's text collation.
bool collationFits(TFieldType type, const char *collation, const char *textCollation)
{
    // String fields fit only when the constraint's collation name is exactly the table's text
    // collation.
    if (type == ftString)
        return collation && std::strcmp(collation, textCollation) == 0;
    // Other text-kind fields need BINARY, whose name is matched case-insensitively.
    if (SqliteValue::kindOf(type) == SqliteValue::Kind::Text)
        return collation && sqlite3_stricmp(collation, "BINARY") == 0;
    return true; // numbers and bytes compare the same under every collation
}

} // namespace

QList<SeekableIndex> SeekableIndex::of(const TIndexDefs &indexes, const TFieldDefs &fields,
                                       hv::db::TableCursor::TextOrder textOrder)
{
    QList<SeekableIndex> out;
    for (const TIndexDef &def : indexes.List()) {
        const TIndexOptions options = def.Options();
        const bool primary = options.testFlag(ixPrimary);
        // A seek names its index, so unnamed secondary indexes are skipped; the empty name is kept
        // for the primary index.
        if (options.testFlag(ixDescending) || options.testFlag(ixExpression) || (!primary && def.Name().isEmpty()))
            continue;
        // A secondary index of a table whose primary index orders text by its code page
        // bytes may order text otherwise: its text fields are not sought. A case-blind
        // index never orders text as the collation does.
        const bool textFits = !options.testFlag(ixCaseInsensitive)
                              && (primary || textOrder == hv::db::TableCursor::TextOrder::Unicode);
        SeekableIndex index;
        index.name = primary ? QString() : def.Name();
        const QStringList names = def.FieldList();
        // Fields are kept only up to the first unusable one: an index on (ftInteger, ftMemo,
        // ftInteger) yields just its first field.
        for (const QString &name : names) {
            const int field = fields.IndexOf(name);
            if (field < 0)
                break;
            const TFieldType type = fields.Items(field).DataType();
            if (!seekableType(type) || (type == ftString && !textFits))
                break;
            index.fields.append(field);
        }
        if (index.fields.isEmpty())
            continue;
        // Unique only when every field survived, since a prefix of a unique index may match many
        // records.
        index.unique = (primary || options.testFlag(ixUnique)) && index.fields.size() == names.size();
        out.append(index);
    }
    return out;
}

int EngineIndexPlan::toNumber() const
{
    if (index < 0)
        return 0;
    // Bits 0–11 hold index+1, 12–23 equalFields, 24–25 low, 26–27 high. Index 2, one equal field
    // and an inclusive low bound give 3 | 4096 | 2<<24 = 33558531; 0 means the whole table.
    return (index + 1) | (equalFields << 12) | (int(low) << 24) | (int(high) << 26);
}

EngineIndexPlan EngineIndexPlan::fromNumber(int number)
{
    EngineIndexPlan plan;
    // idxNum 0 gives index -1, the whole-table plan with every other member at its default.
    plan.index = (number & 0xFFF) - 1;
    if (plan.index < 0)
        return plan;
    plan.equalFields = (number >> 12) & 0xFFF;
    plan.low = Bound((number >> 24) & 3);
    plan.high = Bound((number >> 26) & 3);
    return plan;
}

void EngineIndexPlan::choose(sqlite3_index_info *info, const QList<SeekableIndex> &indexes,
                             const TFieldDefs &fields, const char *textCollation, int recordCount)
{
    const double records = std::max(1, recordCount);
    // Two records per halving of the table; with 1000 records the probe costs 2·log2(1001) ≈ 19.9.
    const double probe = 2.0 * std::log2(records + 1.0);

    EngineIndexPlan best;
    // A full scan costs records+1; if no plan beats it, no argvIndex is set and idxNum stays 0.
    double bestCost = records + 1.0;
    double bestRows = records;
    QList<int> bestArguments; // constraint numbers in argument order

    // The first usable constraint of an operator on a field.
    const auto find = [&](int field, std::initializer_list<int> ops) {
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto &c = info->aConstraint[i];
            if (!c.usable || c.iColumn != field)
                continue;
            bool wanted = false;
            for (int op : ops)
                wanted = wanted || c.op == op;
            if (wanted && collationFits(fields.Items(field).DataType(), sqlite3_vtab_collation(info, i), textCollation))
                return i;
        }
        return -1;
    };

    for (int slot = 0; slot < indexes.size(); ++slot) {
        const SeekableIndex &index = indexes[slot];
        EngineIndexPlan plan;
        plan.index = slot;
        QList<int> arguments;
        double rows = records;
        // Each leading field with an equal constraint divides the estimate by 10; the first field
        // without one ends the prefix.
        for (const int field : index.fields) {
            const int eq = find(field, {SQLITE_INDEX_CONSTRAINT_EQ});
            if (eq < 0)
                break;
            arguments.append(eq);
            ++plan.equalFields;
            rows /= 10;
        }
        // Bounds apply only to the field just after the equal prefix, each dividing by 4: 1000
        // records, one equal field and both bounds give 6.25.
        if (plan.equalFields < index.fields.size()) {
            const int field = index.fields[plan.equalFields];
            const int low = find(field, {SQLITE_INDEX_CONSTRAINT_GT, SQLITE_INDEX_CONSTRAINT_GE});
            const int high = find(field, {SQLITE_INDEX_CONSTRAINT_LT, SQLITE_INDEX_CONSTRAINT_LE});
            if (low >= 0) {
                plan.low = info->aConstraint[low].op == SQLITE_INDEX_CONSTRAINT_GT ? Exclusive : Inclusive;
                arguments.append(low);
                rows /= 4;
            }
            if (high >= 0) {
                plan.high = info->aConstraint[high].op == SQLITE_INDEX_CONSTRAINT_LT ? Exclusive : Inclusive;
                arguments.append(high);
                rows /= 4;
            }
        }
        if (arguments.isEmpty())
            continue;
        // A unique index matched on all of its fields yields at most one record.
        if (index.unique && plan.equalFields == index.fields.size())
            rows = 1;
        rows = std::max(1.0, rows);
        // The base order is the cursor's own; another index's order may first be built.
        const double cost = probe + rows + (index.name.isEmpty() ? 0.0 : 1.0);
        if (cost < bestCost) {
            best = plan;
            bestCost = cost;
            bestRows = rows;
            bestArguments = arguments;
        }
    }

    // argvIndex is 1-based in the order equal values, low bound, high bound, the order
    // argumentCount and the scan expect.
    for (int i = 0; i < bestArguments.size(); ++i)
        info->aConstraintUsage[bestArguments[i]].argvIndex = i + 1;
    info->idxNum = best.toNumber();
    info->estimatedCost = bestCost;
    info->estimatedRows = sqlite3_int64(bestRows);
}

} // namespace hv::sql
