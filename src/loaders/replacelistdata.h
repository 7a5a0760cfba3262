#pragma once

#include "loaders/detaillistdata.h"

namespace velmar {

// The replacement list: each row names a part (code and producer) and the code of the
// part of the same producer that replaces it. Both parts are made to exist in detail and
// the pair, replaced part first, is written to detail_replace tagged with the list.
class TReplacelistData : public TDetaillistData {
public:
    TReplacelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);

    QString GetSelectSql() const override;
    QString GetCountSql() const override;
    QStringList WorkKeys() const override;
    int AddServOps() override;
    QString GetListTableName() const override;
    QString GetClassName() const override;
    QString GetTemplatesDir() const override;
    bool HasLoadedFileDate() const override;
    bool IsProducerCountSuspicious(TDbConnection& connection) override;

private:
    // The rows with both codes; the reader reads every row all the same (TSourceReader).
    QString BothCodesCondition() const;
};

}  // namespace velmar
