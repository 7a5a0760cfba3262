#pragma once

#include "loaders/detaillistdata.h"

namespace velmar {

// A supplier's article list: for each of the provider's own article numbers, the part
// (code and producer) it stands for. The parts are merged into the nomenclature as missing
// parts first; the result is the provider's bindings in provider_articles, through which
// price lists loaded by supplier article find their parts.
class TArticlesData : public TDetaillistData {
public:
    TArticlesData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);

    QStringList WorkKeys() const override;
    int AddServOps() override;
    QString GetListTableName() const override;
    QString GetClassName() const override;
    QString GetTemplatesDir() const override;
};

}  // namespace velmar
