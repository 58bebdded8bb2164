#pragma once
// The ODBC driver manager (unixODBC), opened when the first SQL-server connection is
// made rather than linked, so that a program start that never reaches an SQL server
// does not load it. The entry points are the driver manager's own, typed from its
// headers.

#include <QString>

#include <sql.h>
#include <sqlext.h>

namespace hv::sql {

struct OdbcApi {
    decltype(&SQLAllocHandle) AllocHandle = nullptr;
    decltype(&SQLFreeHandle) FreeHandle = nullptr;
    decltype(&SQLSetEnvAttr) SetEnvAttr = nullptr;
    decltype(&SQLSetConnectAttr) SetConnectAttr = nullptr;
    decltype(&SQLDriverConnectW) DriverConnectW = nullptr;
    decltype(&SQLDisconnect) Disconnect = nullptr;
    decltype(&SQLEndTran) EndTran = nullptr;
    decltype(&SQLGetDiagRecW) GetDiagRecW = nullptr;
    decltype(&SQLExecDirectW) ExecDirectW = nullptr;
    decltype(&SQLPrepareW) PrepareW = nullptr;
    decltype(&SQLBindParameter) BindParameter = nullptr;
    decltype(&SQLExecute) Execute = nullptr;
    decltype(&SQLNumResultCols) NumResultCols = nullptr;
    decltype(&SQLRowCount) RowCount = nullptr;
    decltype(&SQLDescribeColW) DescribeColW = nullptr;
    decltype(&SQLFetch) Fetch = nullptr;
    decltype(&SQLGetData) GetData = nullptr;
};

// The driver manager's entry points, loaded on the first call; null when it is not
// installed (or lacks one of them), with the reason in OdbcLoadError().
const OdbcApi *Odbc();
QString OdbcLoadError();

} // namespace hv::sql
