#pragma once

#include "loaders/detaillistdata.h"

namespace velmar {

// The cross list: each row names a part (code and producer) and up to three equivalent
// parts of other producers. Every part named is made to exist in detail, and each
// equivalence is written to detail_cross as a pair tagged with the list.
class TCrosslistData : public TDetaillistData {
public:
    TCrosslistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);

    QList<TWorkColumn> WorkColumns() const override;
    QStringList WorkKeys() const override;
    int AddServOps() override;
    QString GetListTableName() const override;
    QString GetClassName() const override;
    QString GetTemplatesDir() const override;
    bool HasLoadedFileDate() const override;
    bool IsProducerCountSuspicious(TDbConnection& connection) override;

    // The cross code (role 5) and cross producer (role 6) of pair i (0..2).
    const TSelCol* PairCode(int i) const { return Columns.FindByRole(5, i); }
    const TSelCol* PairProducer(int i) const { return Columns.FindByRole(6, i); }
    // Both columns of the pair have a file column or a constant in use.
    bool PairInUse(int i) const;

private:
    // The producers of the column with that suffix ("" for the main one, "1".."3") found by
    // part code into the look-up column prd_id + suffix, then their names into the column.
    void AddProducerLookupSteps(const QString& suffix, int oemMode);
    QString PairStatement(int i) const;
};

}  // namespace velmar
