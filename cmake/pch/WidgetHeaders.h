// Headers nearly every file of a widget target includes, precompiled once for all of them.
#pragma once
#include "CoreHeaders.h"
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
