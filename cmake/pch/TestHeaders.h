// Headers every test program includes, precompiled once per test folder.
#pragma once
#include "WidgetHeaders.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
