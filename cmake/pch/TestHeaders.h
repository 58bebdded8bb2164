// Headers every test program includes, precompiled once and reused by each test program.
#pragma once
#include "WidgetHeaders.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
