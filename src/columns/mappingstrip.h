#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmar {

class TSelCol;
class TSelCols;

// The drop-down lists above the file columns of the mapping preview: which column
// descriptor each file column feeds. A descriptor feeds one file column at most, so
// choosing it in one list takes it from the others. The lists reach the descriptors only
// while a preview is open: a sheet that cannot be read leaves the stored mapping alone.
class TMappingStrip {
public:
    explicit TMappingStrip(TSelCols& columns);

    // One list per file column of the preview (the field names as the reader gives them),
    // each showing the descriptor mapped to its column or "Нет"; then applied, so the
    // descriptors hold what "OK" would store.
    void Open(const QStringList& fileColumns);
    // No preview: the descriptors keep their file columns.
    void Close();
    bool IsOpen() const { return open_; }

    qsizetype Count() const { return fileColumns_.size(); }
    const QString& FileColumn(qsizetype list) const { return fileColumns_[list]; }
    // What every list offers: the descriptors that may be mapped now, "Нет" first.
    const QList<TSelCol*>& Items() const { return items_; }
    // The index in Items() that a list shows.
    int Selected(qsizetype list) const { return selected_[list]; }

    // The operator chooses item in a list: every other list showing the same descriptor
    // (anything but "Нет") goes back to "Нет", then the lists are applied.
    void Choose(qsizetype list, int item);
    // The lists into the file columns of the descriptors they offer; nothing while no
    // preview is open.
    void Apply();
    // After constants or the columns on offer changed: each list shows the descriptor
    // mapped to its column again (a hidden or constant one shows as "Нет").
    void Refresh();

    // The caption colour of a descriptor as 0xRRGGBB; none for the normal text colour.
    // Mandatory descriptors are blue.
    static std::optional<quint32> ItemColor(const TSelCol& col);

private:
    TSelCols& columns_;
    bool open_ = false;
    QStringList fileColumns_;
    QList<TSelCol*> items_;
    QList<int> selected_;
};

}  // namespace velmar
