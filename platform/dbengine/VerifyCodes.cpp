/*
 * Maps each problem the driver reports to a verification code, and gives the text and the repair
 * class of a code. codeOf decides first by the suffix of the problem's file. For the .DB file it
 * then decides by the driver's code, the header offset and phrases of the message. text and
 * isUnrepairable scan fixed tables linearly.
 */
#include "platform/dbengine/VerifyCodes.h"

#include "platform/dbengine/EngineError.h"

#include <QFileInfo>

namespace hv::db {

namespace {

struct CodeText {
    int code;
    const char *text;
};

// text gives an empty string for any code not listed here.
constexpr CodeText codeTexts[] = {
    {vcPrimaryIndexDamaged, "Primary index is damaged"},
    {vcSecondaryIndexDamaged, "Secondary index is damaged"},
    {vcHeaderUnreadable, "Table header cannot be read"},
    {vcHeaderFieldOutOfRange, "Table header field out of range"},
    {vcBlockHeaderDamaged, "Data block header is damaged"},
    {vcBlockChainBroken, "Data block chain is broken"},
    {vcRecordCountWrong, "Record count is wrong"},
    {vcRecordsOutOfKeyOrder, "Records are out of key order"},
    {vcDuplicateKey, "Key is not unique"},
    {vcBlockCutShort, "Data block is cut short"},
    {vcMemoReferenceBad, "Memo reference to a missing or bad block"},
    {vcValCounterWrong, "VAL file out of date"},
    {vcAutoIncrementBelowHighest, "Corrupted autoincrement generator"},
    {vcVersionNotSupported, "Table version not supported"},
    {vcCompanionFileDamaged, "Companion file is damaged"},
};

constexpr int unrepairable[] = {1, 8, 14, 18, 63, 77, 78, 79, 80, 81, 82, 83, 84, 95};

} // namespace

bool VerifyCodes::isUnrepairable(int code)
{
    // A plain linear scan; any value outside the list, including negatives, gives false.
    for (int c : unrepairable)
        if (c == code)
            return true;
    return false;
}

QString VerifyCodes::text(int code)
{
    for (const CodeText &c : codeTexts)
        if (c.code == code)
            return QString::fromLatin1(c.text);
    return {};
}

int VerifyCodes::codeOf(const TableProblem &problem)
{
    // Upper-casing lets ".px" and ".PX" match alike.
    const QString ext = QFileInfo(problem.file).suffix().toUpper();
    if (ext == QLatin1String("PX"))
        return vcPrimaryIndexDamaged;
    // Three characters, X or Y, then a digit: X01 matches, XG0 does not and is treated as a
    // companion file.
    if (ext.size() == 3 && (ext[0] == QLatin1Char('X') || ext[0] == QLatin1Char('Y')) && ext[1].isDigit())
        return vcSecondaryIndexDamaged;
    // Only a .VAL message with this phrase counts as a counter mismatch; other .VAL problems
    // become vcCompanionFileDamaged.
    if (ext == QLatin1String("VAL") && problem.message.contains(QLatin1String("belongs to structure")))
        return vcValCounterWrong;
    if (ext == QLatin1String("MB"))
        return vcMemoReferenceBad;
    // Any suffix not matched above, an empty one included, lands here.
    if (ext != QLatin1String("DB"))
        return vcCompanionFileDamaged;
    // The data file: the driver's code says header or block, the place and the scanner's
    // wording say which fault.
    const QString &m = problem.message;
    if (problem.code == errCorruptHeader) {
        switch (problem.offset) {
        case 0x06: return vcRecordCountWrong;
        case 0x49: return vcAutoIncrementBelowHighest;
        case 0x0E: return vcBlockChainBroken;
        // Offset -1 means no field was named, so the wording decides; an offset such as 0x20 falls
        // to the default and gives vcHeaderFieldOutOfRange.
        case -1: return m.contains(QLatin1String("cannot be read")) ? vcHeaderUnreadable : vcHeaderFieldOutOfRange;
        default: return vcHeaderFieldOutOfRange;
        }
    }
    // The first phrase that matches wins: a message with both "key order" and "cut short" gives
    // vcRecordsOutOfKeyOrder; a message with none gives vcBlockChainBroken.
    if (m.contains(QLatin1String("key order")))
        return vcRecordsOutOfKeyOrder;
    if (m.contains(QLatin1String("repeats a key")))
        return vcDuplicateKey;
    if (m.contains(QLatin1String("cut short")))
        return vcBlockCutShort;
    if (m.contains(QLatin1String("claims")))
        return vcBlockHeaderDamaged;
    return vcBlockChainBroken;
}

} // namespace hv::db
