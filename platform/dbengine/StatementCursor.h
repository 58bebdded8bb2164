#pragma once
// A query's result as a cursor: the statement's rows are fetched as the dataset reaches
// them, never all of them before the first is shown.
//
// Scrollable (TQuery): the rows read so far are kept, so that the dataset moves back and
// forth over them; memory grows with the rows the user has seen. A record count or a
// move to the last record reads the rest.
//
// Forward only (TQuery with UniDirectional, exports): at most the current row and the
// rows looked ahead at are kept, so a result of any size streams in constant memory.
// Reading a row before the current one, counting the rows and bookmarks are refused.
//
// Invariants: rows [m_first, m_first + m_rows.size()) are held; m_first is 0 unless
// forward only; m_done once the statement gave its last row.

#include "platform/dbengine/Driver.h"

#include <deque>

namespace hv::db {

class StatementCursor : public TableCursor {
public:
    // The statement must have been executed and must outlive the cursor.
    StatementCursor(Statement &statement, bool forwardOnly);

    TFieldDefs fieldDefs() const override { return m_fieldDefs; }
    TIndexDefs indexDefs() const override { return {}; }
    bool setOrder(const QString &indexName, const QString &fields) override;
    QList<int> orderFields() const override { return {}; }

    int recordCount() override;
    void readRecord(int pos, Record &out) override;
    int insertRecord(const Record &values, int beforePos) override;
    int updateRecord(int pos, const Record &values) override;
    void deleteRecord(int pos) override;

    QByteArray bookmark(int pos) override;
    int positionOf(const QByteArray &bookmark) override;

    void lockRecord(int) override {}
    void unlockRecord(int) override {}
    bool refresh() override { return false; }
    void flush() override {}

    bool hasRecord(int pos) override;
    bool countIsKnown() override { return m_done; }

private:
    // Fetches until row `pos` is held or the statement ends.
    void fetchTo(int pos);
    [[noreturn]] static void notAllowed(const char *what);

    Statement &m_statement;
    bool m_forwardOnly;
    TFieldDefs m_fieldDefs;
    std::deque<Record> m_rows;
    int m_first = 0;
    bool m_done = false;
};

} // namespace hv::db
