/*
 * Keeps one index per preview file column into a shared item list of descriptors that TSelCols
 * builds, and writes those choices into the descriptors' FileColumn fields. Open and Refresh take
 * the items and each list's selection from TSelCols. Choose keeps a descriptor in one list at
 * most, and Apply rewrites FileColumn only while a preview is open.
 */
#include "columns/mappingstrip.h"

#include "columns/selcols.h"

#include <utility>

namespace velmar {

TMappingStrip::TMappingStrip(TSelCols& columns) : columns_(columns) {}

void TMappingStrip::Open(const QStringList& fileColumns)
{
    open_ = true;
    fileColumns_ = fileColumns;
    selected_.clear();
    items_.clear();
    for (const QString& name : fileColumns_) {
        const TMappingChoices choices = columns_.FillMappingCombo(name.trimmed());
        // Each call hands back the full item list and items_ keeps the last one; every selection
        // is read as an index into it.
        items_ = choices.Items;
        selected_.append(choices.Selected);
    }
    Apply();
}

void TMappingStrip::Close()
{
    open_ = false;
    fileColumns_.clear();
    items_.clear();
    selected_.clear();
}

void TMappingStrip::Choose(qsizetype list, int item)
{
    if (list < 0 || list >= Count() || item < 0 || item >= items_.size())
        return;
    selected_[list] = item;
    // Item 0 is "Нет", which any number of lists may show at once.
    if (item > 0) {
        for (qsizetype other = 0; other < Count(); ++other) {
            if (other != list && selected_[other] == item)
                selected_[other] = 0;
        }
    }
    Apply();
}

void TMappingStrip::Apply()
{
    if (!open_)
        return;
    // Only what the lists offer: a constant or a hidden column keeps its file column, to
    // come back when the constant is dropped or the column shown again.
    for (TSelCol* col : std::as_const(items_)) {
        // Every offered descriptor with a nonzero role, which excludes the Role 0 entry Refresh
        // looks up as "Нет", loses its column first, so one that no list shows ends up unmapped.
        if (col->Role != 0)
            col->FileColumn.clear();
    }
    for (qsizetype i = 0; i < Count(); ++i) {
        // Lists on "Нет" write nothing, so their file columns feed no descriptor.
        if (selected_[i] > 0)
            items_[selected_[i]]->FileColumn = fileColumns_[i].trimmed();
    }
}

void TMappingStrip::Refresh()
{
    if (!open_)
        return;
    const TSelCol* none = columns_.FindByRole(0, 0);
    for (qsizetype i = 0; i < Count(); ++i) {
        const TSelCol* mapped = columns_.FindByFileColumn(fileColumns_[i].trimmed());
        // A column whose descriptor is hidden, or that no descriptor maps, shows "Нет".
        const TMappingChoices choices = columns_.FillMappingComboFor(!mapped || mapped->Hidden ? none : mapped);
        items_ = choices.Items;
        selected_[i] = choices.Selected;
    }
}

std::optional<quint32> TMappingStrip::ItemColor(const TSelCol& col)
{
    if (col.Mandatory && !col.Hidden)
        return 0x0000FF;
    // The swap reverses the byte order: importance 1 gives 0xFF0000 from ImportanceColor, which
    // comes out as 0x0000FF, the same blue as a mandatory descriptor.
    const std::optional<quint32> bgr = TSelCol::ImportanceColor(col.Importance);
    if (!bgr)
        return std::nullopt;
    // The descriptors speak blue-green-red.
    return ((*bgr & 0xFF) << 16) | (*bgr & 0xFF00) | ((*bgr >> 16) & 0xFF);
}

}  // namespace velmar
