/*
 * Serves a statement's result rows to the dataset as a cursor, pulling rows from the statement
 * only when a position beyond the held rows is asked for. fetchTo is the one place that fetches;
 * hasRecord, recordCount, readRecord and positionOf all go through it. A scrollable cursor keeps
 * every row it has read, while a forward-only one drops the rows before the one readRecord last
 * returned. Every edit is refused by throwing.
 */
#include "platform/dbengine/StatementCursor.h"

#include "platform/dbengine/EngineError.h"

#include <limits>

namespace hv::db {

StatementCursor::StatementCursor(Statement &statement, bool forwardOnly)
    : m_statement(statement), m_forwardOnly(forwardOnly), m_fieldDefs(statement.fieldDefs())
{
}

void StatementCursor::notAllowed(const char *what)
{
    throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset (%1)")
                             .arg(QLatin1String(what)));
}

bool StatementCursor::setOrder(const QString &indexName, const QString &fields)
{
    // A result comes in the order of its statement (ORDER BY).
    return indexName.isEmpty() && fields.trimmed().isEmpty();
}

void StatementCursor::fetchTo(int pos)
{
    // Row `pos` is missing while it lies at or past the end of the held rows. With m_first 3 and
    // rows 3 and 4 held, pos 6 fetches rows 5 and 6. Once the statement reports no more rows,
    // m_done stops all further fetching.
    while (!m_done && pos >= m_first + int(m_rows.size())) {
        Record row;
        if (!m_statement.fetch(row)) {
            m_done = true;
            break;
        }
        m_rows.push_back(std::move(row));
    }
    Q_ASSERT(m_forwardOnly || m_first == 0);
}

bool StatementCursor::hasRecord(int pos)
{
    if (pos < 0)
        return false;
    // Only a forward-only cursor has m_first above 0; such rows existed and were dropped, so they
    // still count as present.
    if (pos < m_first)
        return true; // read and let go
    fetchTo(pos);
    return pos < m_first + int(m_rows.size());
}

int StatementCursor::recordCount()
{
    // A forward-only cursor can count only after the statement is exhausted, because the count is
    // then m_first plus the held rows.
    if (m_forwardOnly && !m_done)
        notAllowed("record count");
    // Asks for a position far past any held row, so fetchTo keeps reading until the statement
    // ends.
    fetchTo(std::numeric_limits<int>::max() - 1);
    return m_first + int(m_rows.size());
}

void StatementCursor::readRecord(int pos, Record &out)
{
    if (pos < m_first)
        notAllowed("move back");
    fetchTo(pos);
    if (pos >= m_first + int(m_rows.size()))
        throw EDBEngineError(errEOF);
    out = m_rows[size_t(pos - m_first)];
    // After reading row pos, the rows before it are dropped and the row itself stays held. With
    // m_first 0 and rows 0..4 held, reading row 3 pops rows 0 to 2 and leaves m_first at 3,
    // holding rows 3 and 4.
    if (m_forwardOnly) {
        // The dataset never comes back to a row before the one it reads.
        while (m_first < pos) {
            m_rows.pop_front();
            ++m_first;
        }
    }
}

int StatementCursor::insertRecord(const Record &, int)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

int StatementCursor::updateRecord(int, const Record &)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void StatementCursor::deleteRecord(int)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

QByteArray StatementCursor::bookmark(int pos)
{
    // Rows of a result never move: the row number names the row.
    if (m_forwardOnly || pos < 0)
        return {};
    // Row 12 gets the bookmark "Q12"; positionOf strips the leading character and parses the rest.
    // hasRecord fetches as far as that row, so a bookmark past the result's end gives -1.
    return QByteArray("Q") + QByteArray::number(pos);
}

int StatementCursor::positionOf(const QByteArray &bookmark)
{
    if (m_forwardOnly || !bookmark.startsWith('Q'))
        return -1;
    bool ok = false;
    const int pos = bookmark.mid(1).toInt(&ok);
    return ok && hasRecord(pos) ? pos : -1;
}

} // namespace hv::db
