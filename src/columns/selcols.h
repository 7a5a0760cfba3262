#pragma once

#include "columns/selcol.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace velmar {

class TListRecord;

// The entries of a mapping drop-down: descriptors shown by their Caption, and the one to select.
struct TMappingChoices {
    QList<TSelCol*> Items;
    int Selected = -1;  // none
};

// One row of the constants view: the column's caption and the constant it takes.
struct TConstantsViewRow {
    TSelCol* Column = nullptr;
    QString Caption;
    QString Value;
};

// Matching column lists for the merge statements: work-table columns and target columns.
struct TColumnLists {
    QString TmpColumns;
    QString TargetColumns;
};

// The ordered, owned column descriptors of one list. The order is that of the work table,
// the dialogs and the insert statements. The operator's mapping lives in the list record,
// which this set reads and writes in one pass.
class TSelCols {
public:
    TSelCols();  // holds the "Нет" placeholder
    ~TSelCols();
    TSelCols(const TSelCols&) = delete;
    TSelCols& operator=(const TSelCols&) = delete;

    TSelCol* Add(std::unique_ptr<TSelCol> col);
    // Choosing it in a dialog means that a file column is not used.
    TSelCol* AddPlaceholder();
    qsizetype Count() const { return qsizetype(cols_.size()); }
    TSelCol* Item(qsizetype i) const { return cols_[std::size_t(i)].get(); }
    void Clear();

    // A descriptor that cannot be read is logged and skipped; one box then tells the operator.
    void LoadUserValues(const TListRecord& record);
    // Unknown columns propagate; the caller posts the record.
    void SaveUserValues(TListRecord& record) const;
    void ClearFileColumns();

    TSelCol* FindByFileColumn(const QString& name) const;
    TSelCol* FindByTmpName(const QString& name) const;
    // Role 1 is shared by ordinary columns, so it never identifies one.
    TSelCol* FindByRole(int role, int index) const;
    bool AllConstantsSet() const;
    bool AllMandatoryMapped() const;
    // The first shown mandatory descriptor that has neither a file column nor a constant
    // with a value (a constant that names nothing matches nothing); nullptr when none.
    const TSelCol* MissingMandatory() const;

    // The descriptors the operator may map, with the one mapped to fileColumn selected.
    TMappingChoices FillMappingCombo(const QString& fileColumn) const;
    TMappingChoices FillMappingComboFor(const TSelCol* col) const;
    // The descriptors that take a constant, with the constant's text.
    QList<TConstantsViewRow> FillConstantsView() const;
    static void RefreshConstantsView(QList<TConstantsViewRow>& rows);

    // Columns of targetTable for the merges. mode 10 takes every role, any other mode roles
    // 1 and 8. filter 0: columns with neither a file column nor a constant, 1: with one of
    // them, 2: all. An empty alias leaves the names bare.
    TColumnLists BuildColumnLists(const QString& targetTable, const QString& tmpAlias,
                                  const QString& targetAlias, int mode, int filter) const;
    // The same, also taking the discount group (role 2) when filter is 0.
    TColumnLists BuildColumnListsWithDiscountGroup(const QString& targetTable, const QString& tmpAlias,
                                                   const QString& targetAlias, int mode,
                                                   int filter) const;

private:
    QList<TSelCol*> MappableColumns() const;
    TColumnLists ColumnLists(const QString& targetTable, const QString& tmpAlias,
                             const QString& targetAlias, int mode, int filter,
                             bool discountGroup) const;

    std::vector<std::unique_ptr<TSelCol>> cols_;
};

}  // namespace velmar
