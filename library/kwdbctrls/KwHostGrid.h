#pragma once
// What a data grid offers the edits it hosts as in-place editors. An edit whose parent
// widget implements this interface walks the grid's columns and records with the
// arrow, Page and Enter keys; an edit on any other parent never calls it.

#include <QString>

class QWidget;
class TDataSource;

class TKwHostGrid {
public:
    virtual ~TKwHostGrid() = default;

    // The grid's data source: a hosted edit is always bound through it.
    virtual TDataSource *HostDataSource() const = 0;
    // The selected column's index, and the number of columns.
    virtual int HostSelectedIndex() const = 0;
    virtual int HostColumnCount() const = 0;
    // Selects the column whose field name equals FieldName exactly; false when none.
    virtual bool HostSelectColumnOfField(const QString &FieldName) = 0;
    // Selects the first column (after Enter has written the record).
    virtual void HostFirstColumn() = 0;
    // The next or previous usable editor, its column already selected; null when there
    // is none.
    virtual QWidget *HostNextEditor() = 0;
    virtual QWidget *HostPriorEditor() = 0;
    // Around Ctrl+Up and Ctrl+Down, which swap the current record's ORD value with its
    // neighbour's: asked first (Direction 0 up, 1 down; false keeps the order), told
    // afterwards whether or not the swap went through.
    virtual bool HostBeforeChangeOrder(int Direction) = 0;
    virtual void HostAfterChangeOrder(int Direction) = 0;
};
