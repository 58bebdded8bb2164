/*
 * Loads the ODBC driver manager at run time and resolves its entry points into one table on first
 * use. Later calls return the cached table, or null, without trying again.
 */
#include "platform/dbengine/sql/OdbcLibrary.h"

#include "platform/system/DynamicLibrary.h"

#include <QString>

namespace hv::sql {

namespace {

hv::sys::DynamicLibrary &library()
{
    // As a function-local static, the library is opened on the first call and then stays open for
    // the rest of the program.
    static hv::sys::DynamicLibrary odbc(HALVERN_ODBC_SONAME);
    return odbc;
}

} // namespace

const OdbcApi *Odbc()
{
    static const OdbcApi *api = []() -> const OdbcApi * {
        static OdbcApi table;
        hv::sys::DynamicLibrary &odbc = library();
        // The chain stops at the first name that does not resolve, and any single failure makes
        // the whole table unavailable.
        const bool ok = odbc.resolve(table.AllocHandle, "SQLAllocHandle")
            && odbc.resolve(table.FreeHandle, "SQLFreeHandle")
            && odbc.resolve(table.SetEnvAttr, "SQLSetEnvAttr")
            && odbc.resolve(table.SetConnectAttr, "SQLSetConnectAttr")
            && odbc.resolve(table.DriverConnectW, "SQLDriverConnectW")
            && odbc.resolve(table.Disconnect, "SQLDisconnect")
            && odbc.resolve(table.EndTran, "SQLEndTran")
            && odbc.resolve(table.GetDiagRecW, "SQLGetDiagRecW")
            && odbc.resolve(table.ExecDirectW, "SQLExecDirectW")
            && odbc.resolve(table.PrepareW, "SQLPrepareW")
            && odbc.resolve(table.BindParameter, "SQLBindParameter")
            && odbc.resolve(table.Execute, "SQLExecute")
            && odbc.resolve(table.NumResultCols, "SQLNumResultCols")
            && odbc.resolve(table.RowCount, "SQLRowCount")
            && odbc.resolve(table.DescribeColW, "SQLDescribeColW")
            && odbc.resolve(table.Fetch, "SQLFetch")
            && odbc.resolve(table.GetData, "SQLGetData");
        // Because table is static, the returned pointer stays valid after the lambda returns; the
        // lambda runs only once, as the initializer of api.
        return ok ? &table : nullptr;
    }();
    return api;
}

QString OdbcLoadError()
{
    return library().errorString();
}

} // namespace hv::sql
