/*
 * Registers RescueTables with SetTableRescueRunner as the table components' rescue hook.
 */
#include "library/tools/TableRescueInstall.h"

#include "library/kwdbctrls/TableRescueRunner.h"
#include "library/tools/TableRescue.h"

void InstallTableRescue()
{
    SetTableRescueRunner(&RescueTables);
}
