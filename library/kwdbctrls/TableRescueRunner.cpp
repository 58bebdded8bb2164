/*
 * Keeps one process-wide rescue runner in a function-local static that the setter replaces and the
 * getter returns by reference.
 */
#include "library/kwdbctrls/TableRescueRunner.h"

namespace {

TableRescueRunner &installedRunner()
{
    static TableRescueRunner runner;
    return runner;
}

} // namespace

void SetTableRescueRunner(TableRescueRunner runner)
{
    installedRunner() = std::move(runner);
}

const TableRescueRunner &TableRescueRunnerInstalled()
{
    return installedRunner();
}
