#pragma once
// The data source of the library's forms. It adds nothing to the engine's TDataSource:
// forms name it so that all their data components are of the library's family.

#include "platform/dbengine/TDataSource.h"

class TKwDataSource : public TDataSource {
    Q_OBJECT
public:
    explicit TKwDataSource(QObject *owner = nullptr) : TDataSource(owner) {}
};
