#pragma once
// The table rescue that rebuilds a table whose index is broken. It is made of the
// library's own forms and so lives above this library; the program installs it at
// start-up, and the table components run it when the engine reports a broken or
// missing index.

#include <QString>
#include <QStringList>

#include <functional>

// Runs the table rescue for the structure and index description files and the
// listed table files, modally; installed by the tools library.
using TableRescueRunner = std::function<void(const QString &structureFile,
                                             const QString &indexFile,
                                             const QStringList &tableFiles)>;
void SetTableRescueRunner(TableRescueRunner runner);
const TableRescueRunner &TableRescueRunnerInstalled();
