#pragma once

#include "loaders/pricelistdata.h"

namespace velmar {

// An update file of a loaded price list: its rows are merged into the positions of the
// updated list (new values replace the stored ones, empty ones keep them) and rows without
// a position are added; nothing is deleted. Optionally the list's stock is cleared first.
class TUpdPricelistData : public TPricelistData {
public:
    // updatedListId: the price list the file updates, from the data-file record.
    TUpdPricelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData, int updatedListId);

    TSelCol* ClearStockColumn = nullptr;
    int UpdatedListId = 0;

    int AddServOps() override;
    int GetListId(bool forUpdate) const override;
    QString GetClassName() const override;
    bool ReplacesOwnPositions() const override { return false; }
    bool HasLoadedFileDate() const override;

private:
    bool ClearStockInUse() const;
    void AddArticleMergeSteps(const QString& listId, const QString& work);
    QString SnapshotStatement(const QString& listId, const QString& work) const;
    QString MergeStatement(const QString& listId, const QString& work) const;
};

}  // namespace velmar
