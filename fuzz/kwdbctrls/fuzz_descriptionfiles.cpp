// A KwTable.txt or KwIndex.txt line as a hand edit left it: both parsers take every line,
// and whatever they accept is a table name and fields or indexes with a name each.
#include "library/kwdbctrls/DescriptionFiles.h"

#include "platform/system/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = hv::cp950::decode(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const auto t = DescriptionFiles::parseTableLine(line)) {
            if (t->tableName.isEmpty())
                std::abort();
            for (const DescribedField &f : t->fields)
                if (f.size < 0)
                    std::abort();
        }
        if (const auto ix = DescriptionFiles::parseIndexLine(line)) {
            if (ix->tableName.isEmpty())
                std::abort();
            for (const DescribedIndex &i : ix->indexes)
                if (i.fields.isEmpty())
                    std::abort();
        }
        DescriptionFiles::folderFor(line);
    }
    return 0;
}
