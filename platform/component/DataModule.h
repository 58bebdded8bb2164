#pragma once
// TDataModule: a form without a window. It holds the data components that several forms
// share (databases, tables, queries, data sources) and is read from its design like a
// form; the forms name its components as "DataModule1.EmployeeSource".
//
// A subclass defines its handler methods and reads its design in its constructor:
//
//   TEmployeeData::TEmployeeData(QObject *owner) : TDataModule(owner)
//   {
//       Handlers().Define("EmployeeTableAfterPost", this, &TEmployeeData::EmployeeTableAfterPost);
//       hv::forms::ReadDesign(this, ":/library/EmployeeData.dfm", &Handlers());
//   }
//
// Width and Height (with Left and Top, which every component without a window has) are
// where the module sat in the designer; a design keeps them and nothing here uses them.

#include "platform/component/Component.h"
#include "platform/component/Handlers.h"

#include <QObject>

class TDataModule : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool OldCreateOrder READ OldCreateOrder WRITE SetOldCreateOrder)

public:
    explicit TDataModule(QObject *owner = nullptr);
    ~TDataModule() override;

    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Height() const { return m_height; }
    void SetHeight(int v) { m_height = v; }
    // Whether OnCreate ran before or after the module's own constructor code in the
    // designer's programs; here OnCreate always runs once the design has been read.
    bool OldCreateOrder() const { return m_oldCreateOrder; }
    void SetOldCreateOrder(bool v) { m_oldCreateOrder = v; }

    hv::forms::THandlers &Handlers() { return m_handlers; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    void Loaded() override;

private:
    hv::forms::THandlers m_handlers;
    int m_width = 0;
    int m_height = 0;
    bool m_oldCreateOrder = false;
    bool m_created = false;
};
