/*
 * Registers the module by name on construction, runs OnCreate once after loading, and OnDestroy on
 * destruction.
 */
#include "platform/component/DataModule.h"

TDataModule::TDataModule(QObject *owner) : QObject(owner)
{
    hv::forms::RegisterGlobalComponent(this);
}

TDataModule::~TDataModule()
{
    if (OnDestroy)
        OnDestroy(this);
}

void TDataModule::Loaded()
{
    if (m_created)
        return;
    m_created = true;
    if (OnCreate)
        OnCreate(this);
}
