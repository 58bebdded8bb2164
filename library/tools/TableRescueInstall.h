#pragma once
// Puts the table rescue behind the table components' hook, so that a table whose index
// is broken is rebuilt with the rescue window. A program calls it once at start-up.

void InstallTableRescue();
