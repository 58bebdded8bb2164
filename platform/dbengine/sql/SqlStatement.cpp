/*
 * Runs a parsed SQL text through an SQL connection and serves the buffered result to the engine as
 * field definitions and rows, which fetch reads forward.
 */
#include "platform/dbengine/sql/SqlStatement.h"

#include "platform/dbengine/sql/SqlEngineTypes.h"
#include "platform/dbengine/sql/SqlParameterParser.h"

namespace hv::sql {

SqlStatement::SqlStatement(std::shared_ptr<SqlConnection> connection, const QString &sql)
    : m_connection(std::move(connection)), m_sql(sql), m_names(parseSqlParameters(sql).names)
{
}

QStringList SqlStatement::paramNames() const
{
    return m_names;
}

void SqlStatement::bind(const QString &name, const QVariant &value, TFieldType type)
{
    SqlParam param{name, sqlValueTypeOf(type, value), value};
    // Binding a name again, in any case, replaces the earlier value, so at most one param per name
    // reaches the connection.
    for (SqlParam &existing : m_params) {
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing = param;
            return;
        }
    }
    m_params.append(param);
}

void SqlStatement::execute()
{
    // Definitions and the read position are reset first so a failed run leaves nothing from the
    // previous one.
    m_fieldDefs.Clear();
    m_next = 0;
    try {
        m_result = m_connection->execute(m_sql, m_params);
    } catch (const SqlError &error) {
        // The empty result makes hasResultSet false and fetch return nothing after the error.
        m_result = SqlResult();
        raiseEngineError(error);
    }
    for (int i = 0; i < m_result.columns.size(); ++i) {
        TFieldDef def = fieldDefOf(m_result.columns[i], i + 1);
        // A join can give two columns one name; a dataset needs them apart.
        const QString base = def.Name().isEmpty() ? QStringLiteral("COLUMN%1").arg(i + 1) : def.Name();
        QString name = base;
        // Example: columns ID, ID, ID become ID, ID_1, ID_2, and an unnamed third column becomes
        // COLUMN3.
        for (int n = 1; m_fieldDefs.IndexOf(name) >= 0; ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        def.SetName(name);
        m_fieldDefs.Add(def);
    }
}

bool SqlStatement::fetch(hv::db::Record &row)
{
    if (m_next >= m_result.rows.size())
        return false;
    const QVariantList &values = m_result.rows[m_next++];
    row.resize(values.size());
    for (int i = 0; i < values.size(); ++i)
        row[i] = engineValue(values[i], m_fieldDefs.Items(i).DataType());
    return true;
}

} // namespace hv::sql
