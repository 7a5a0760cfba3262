#pragma once

#include "loaders/detaillistdata.h"

namespace velmar {

// A supplier's price list: every load replaces the list's positions in price_raw as a
// whole and records the file's discount groups for the providers the list is attached to.
// Rows are found by part code and producer (mode 0) or through the provider's article
// list by the supplier's article (mode 1).
class TPricelistData : public TDetaillistData {
public:
    TPricelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);

    int LoadMode = 0;
    TSelCol* CodeColumn = nullptr;
    TSelCol* ProducerColumn = nullptr;
    TSelCol* ProviderColumn = nullptr;
    TSelCol* ArticleColumn = nullptr;
    TSelCol* DiscountGroupColumn = nullptr;
    TSelCol* PriceColumn = nullptr;

    // Also sets the columns the mapping offers and requires for the mode, so that a list
    // is checked for completeness in the mode it loads in.
    void LoadSettings() override;
    void SaveSettings() override;
    QStringList WorkKeys() const override;
    int AddServOps() override;
    void CountChanges(TDbConnection& connection, TLoadFigures& figures) const override;
    QString GetListTableName() const override;
    QString GetClassName() const override;
    bool ReplacesOwnPositions() const override { return true; }
    // No price column: positions would be stored without prices (an update may carry stock only).
    QString MappingWarning() const override;
    QString GetTemplatesDir() const override;

    // The mode and which columns the mapping offers (Hidden) and requires for it.
    void SetLoadMode(int mode);

protected:
    // The producer of each row found by its code among the stored parts (a look-up mode).
    void AddProducerLookupStep(int oemMode);

private:
    bool ProducerLookupActive() const;
    void AddDiscountGroupSteps(const QString& listId);
    QString PriceStatement(const QString& listId) const;
};

}  // namespace velmar
