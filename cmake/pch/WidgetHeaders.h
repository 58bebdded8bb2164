// Headers nearly every file of a widget target includes, precompiled once per target.
#pragma once
#include "CoreHeaders.h"
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
