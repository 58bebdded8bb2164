// Headers every test program includes, precompiled once for all of them.
#pragma once
#include "WidgetHeaders.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
