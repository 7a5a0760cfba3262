#pragma once

#include "loading/listdata.h"

namespace velmar {

// The nomenclature list: part numbers of producers with names, weights, volumes, displayed
// codes, universality flags and translations, merged into detail and detail_names_lng.
// It is also the base of the other list kinds, which replace the columns and reuse the
// producer and nomenclature steps below.
class TDetaillistData : public TListData {
public:
    TDetaillistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);

    void LoadSettings() override;
    QList<TWorkColumn> WorkColumns() const override;
    QStringList WorkKeys() const override;
    int AddServOps() override;
    QString GetListTableName() const override;
    QString GetClassName() const override;
    QString GetTemplatesDir() const override;
    bool HasLoadedFileDate() const override;
    bool IsProducerCountSuspicious(TDbConnection& connection) override;

    // Adds the producers the file names and the shop does not know yet (marked new) and
    // makes their names searchable. Nothing for a constant producer.
    void AddNewProducerSteps(const TSelCol& producer);
    // Rewrites the parts the file names (this list only) and adds the missing ones.
    void AddNomenclatureMergeSteps(const TSelCol& code, const TSelCol& producer);
    // Copies every producer name that producer_names lacks into it.
    void AddProducerNamesStep();

    // The condition that admits producers to a look-up by part code, by the producer
    // column's OemMode; empty for 0 (no look-up).
    static QString ProducerLookupFilter(int oemMode);

private:
    // Known parts are rewritten in place (this kind), not only the missing ones added.
    bool RewritesKnownParts() const;
    // "Only known parts" releases the list's parts before the load claims them again.
    bool ReleasesListParts() const;
    // The rewrite gives every known part the file names its row number, so the numbers of
    // the previous load are cleared together with the release or after the snapshot.
    bool ClearsNumbersLater() const;
    // Both translation columns are in use: the work table numbers its rows.
    bool HasTranslations() const;
};

}  // namespace velmar
