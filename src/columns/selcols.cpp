/*
 * Owns the ordered column descriptors of one list and carries the operator's choices between them
 * and the list record. LoadUserValues fills FileColumn and the constant fields, the dialogs edit
 * them through the mapping and constants lists, and SaveUserValues writes them back. The
 * placeholder has Role 0, so load and save skip it, yet it is mappable and shows in every mapping
 * drop-down. The mandatory checks and the merge column lists read the same fields.
 */
#include "columns/selcols.h"

#include "base/applog.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "columns/listrecord.h"

namespace velmar {

namespace {

// A map field of "0" counts as empty, so the mapping is then neither read nor saved.
bool HasMapField(const TSelCol& col)
{
    return !col.MapField.isEmpty() && col.MapField != QLatin1String("0");
}

// Producer columns with a look-up mode above 0 show the mode's text; all others show the
// constant's name.
QString ConstantsViewText(const TSelCol& col)
{
    if (col.IsProducerColumn() && col.OemMode > 0)
        return TSelCol::OemModeText(col.OemMode);
    return col.ConstantName;
}

}  // namespace

TSelCols::TSelCols()
{
    AddPlaceholder();
}

TSelCols::~TSelCols() = default;

TSelCol* TSelCols::Add(std::unique_ptr<TSelCol> col)
{
    cols_.push_back(std::move(col));
    return cols_.back().get();
}

// Role 0 keeps it out of load, save and FindByFileColumn, while the default Mappable keeps it in
// the drop-downs.
TSelCol* TSelCols::AddPlaceholder()
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = QStringLiteral("Нет");
    col->Role = 0;
    return Add(std::move(col));
}

void TSelCols::Clear()
{
    cols_.clear();
}

void TSelCols::LoadUserValues(const TListRecord& record)
{
    bool failed = false;
    for (const auto& c : cols_) {
        TSelCol& col = *c;
        if (col.Role == 0)
            continue;
        try {
            // A column whose mapping is not stored has nothing to read.
            if (col.Mappable && HasMapField(col))
                col.FileColumn = record.Text(col.MapField).trimmed();
            if (col.CanBeConstant) {
                col.UseConstant = record.Int(col.ConstFlagField) == 1;
                col.ConstantId = record.Text(col.ConstIdField);
                // GetConstantName is virtual, so a subclass may ignore the record.
                col.ConstantName = col.GetConstantName(record);
                // The mode is read only when a constant is used; otherwise OemMode keeps its
                // value.
                if (col.UseConstant && !col.OemModeField.isEmpty())
                    col.OemMode = int(record.Int(col.OemModeField));
            }
        } catch (const TError& e) {
            // Fields set before the throw stay set, and the loop moves on to the next descriptor.
            WriteAppLog(QStringLiteral("Ошибка при заполнениии значений колонок"), e.Message());
            failed = true;
        }
    }
    // failed implies the loop ran, so cols_ is non-empty here; the box names the last descriptor's
    // target table, not the failing one's.
    if (failed)
        ShowMessageBoxTimeout(QStringLiteral("Обнаружены ошибки при чтении столбцов"),
                              QStringLiteral("SelCols::LoadUserValues - Таблица ") + cols_.back()->TargetTable,
                              mb::Ok, 0);
}

void TSelCols::SaveUserValues(TListRecord& record) const
{
    for (const auto& c : cols_) {
        const TSelCol& col = *c;
        if (col.Role == 0)
            continue;
        if (!col.OemModeField.isEmpty())
            record.Set(col.OemModeField, qint64(col.OemMode));
        if (!col.CanBeConstant) {
            if (HasMapField(col))
                record.Set(col.MapField, col.FileColumn.trimmed());
        } else if (col.UseConstant) {
            // While a constant is used, the stored map field is left unchanged.
            record.Set(col.ConstFlagField, qint64(1));
            // No chosen constant is stored as none, not as an empty id.
            record.Set(col.ConstIdField, col.ConstantId.isEmpty() ? QString() : col.ConstantId);
        } else {
            record.Set(col.ConstFlagField, qint64(0));
            if (HasMapField(col))
                record.Set(col.MapField, col.FileColumn.trimmed());
        }
    }
}

void TSelCols::ClearFileColumns()
{
    for (const auto& c : cols_)
        c->FileColumn.clear();
}

TSelCol* TSelCols::FindByFileColumn(const QString& name) const
{
    for (const auto& c : cols_) {
        // Besides the placeholder, any descriptor without a file column matches an empty name; the
        // first one wins.
        if (c->Role != 0 && c->FileColumn == name)
            return c.get();
    }
    return nullptr;
}

TSelCol* TSelCols::FindByTmpName(const QString& name) const
{
    for (const auto& c : cols_) {
        if (c->TmpName == name)
            return c.get();
    }
    return nullptr;
}

TSelCol* TSelCols::FindByRole(int role, int index) const
{
    if (role == 1)
        return nullptr;
    for (const auto& c : cols_) {
        if (c->Role == role && c->RoleIndex == index)
            return c.get();
    }
    return nullptr;
}

bool TSelCols::AllConstantsSet() const
{
    for (const auto& c : cols_) {
        // The placeholder has both flags false; a column that may take a constant but maps a file
        // makes this false.
        if (c->CanBeConstant != c->UseConstant)
            return false;
    }
    return true;
}

bool TSelCols::AllMandatoryMapped() const
{
    for (const auto& c : cols_) {
        // A used constant counts as mapped even with an empty or "0" id, unlike in
        // MissingMandatory.
        if (!c->Hidden && c->Mandatory && !c->UseConstant && c->FileColumn.isEmpty())
            return false;
    }
    return true;
}

const TSelCol* TSelCols::MissingMandatory() const
{
    for (const auto& c : cols_) {
        if (c->Hidden || !c->Mandatory)
            continue;
        const QString constant = c->ConstantId.trimmed();
        const bool constantSet = c->UseConstant && !constant.isEmpty() && constant != QLatin1String("0");
        // With a constant used, only its id decides: id "0" is returned even if FileColumn is set.
        // Without one, only an empty FileColumn counts.
        if (!constantSet && (c->UseConstant || c->FileColumn.isEmpty()))
            return c.get();
    }
    return nullptr;
}

QList<TSelCol*> TSelCols::MappableColumns() const
{
    QList<TSelCol*> cols;
    for (const auto& c : cols_) {
        // The placeholder passes this test, so it is listed where it sits in the set.
        if (!c->UseConstant && c->Mappable && !c->Hidden)
            cols.append(c.get());
    }
    return cols;
}

TMappingChoices TSelCols::FillMappingCombo(const QString& fileColumn) const
{
    TMappingChoices choices{MappableColumns()};
    // Searching from the end selects the last descriptor mapped to fileColumn; with no match the
    // first entry is selected, or none when the list is empty.
    for (qsizetype i = choices.Items.size(); i-- > 0 && choices.Selected < 0;) {
        if (choices.Items[i]->FileColumn == fileColumn)
            choices.Selected = int(i);
    }
    if (choices.Selected < 0 && !choices.Items.isEmpty())
        choices.Selected = 0;
    return choices;
}

TMappingChoices TSelCols::FillMappingComboFor(const TSelCol* col) const
{
    TMappingChoices choices{MappableColumns()};
    // Matched by pointer: a null col, or a constant or hidden one, selects the first entry.
    for (qsizetype i = 0; i < choices.Items.size() && choices.Selected < 0; ++i) {
        if (choices.Items[i] == col)
            choices.Selected = int(i);
    }
    if (choices.Selected < 0 && !choices.Items.isEmpty())
        choices.Selected = 0;
    return choices;
}

QList<TConstantsViewRow> TSelCols::FillConstantsView() const
{
    QList<TConstantsViewRow> rows;
    for (const auto& c : cols_) {
        if (c->UseConstant && !c->Hidden)
            rows.append({c.get(), c->Caption, ConstantsViewText(*c)});
    }
    return rows;
}

void TSelCols::RefreshConstantsView(QList<TConstantsViewRow>& rows)
{
    // Rows hold raw pointers into cols_, so they must not be used after Clear or the set's
    // destruction.
    for (TConstantsViewRow& row : rows)
        row.Value = ConstantsViewText(*row.Column);
}

TColumnLists TSelCols::BuildColumnLists(const QString& targetTable, const QString& tmpAlias,
                                        const QString& targetAlias, int mode, int filter) const
{
    return ColumnLists(targetTable, tmpAlias, targetAlias, mode, filter, false);
}

TColumnLists TSelCols::BuildColumnListsWithDiscountGroup(const QString& targetTable,
                                                         const QString& tmpAlias,
                                                         const QString& targetAlias, int mode,
                                                         int filter) const
{
    return ColumnLists(targetTable, tmpAlias, targetAlias, mode, filter, true);
}

TColumnLists TSelCols::ColumnLists(const QString& targetTable, const QString& tmpAlias,
                                   const QString& targetAlias, int mode, int filter,
                                   bool discountGroup) const
{
    TColumnLists lists;
    for (const auto& c : cols_) {
        const TSelCol& col = *c;
        if (col.TargetTable != targetTable)
            continue;
        // Mode 10 takes every role. Example: with mode 0 and filter 0, a role-2 column with
        // nothing chosen is listed only by the discount-group variant.
        const bool roleTaken = mode == 10 || col.Role == 1 || col.Role == 8 ||
                               (discountGroup && filter == 0 && col.Role == 2);
        if (!roleTaken)
            continue;
        const bool chosen = !col.FileColumn.isEmpty() || col.UseConstant;
        // Any filter other than 0 or 1 keeps every column that passed the role test.
        if ((filter == 0 && chosen) || (filter == 1 && !chosen))
            continue;
        // Both lists grow together, so one emptiness check places both separators; tmpAlias "t"
        // and TmpName PRICE give "t.PRICE".
        if (!lists.TmpColumns.isEmpty()) {
            lists.TmpColumns += QStringLiteral(", ");
            lists.TargetColumns += QStringLiteral(", ");
        }
        lists.TmpColumns += tmpAlias.isEmpty() ? col.TmpName : tmpAlias + QLatin1Char('.') + col.TmpName;
        lists.TargetColumns +=
            targetAlias.isEmpty() ? col.TargetField : targetAlias + QLatin1Char('.') + col.TargetField;
    }
    return lists;
}

}  // namespace velmar
