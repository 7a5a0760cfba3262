/*
 * Configures the loader for provider article lists. It replaces the inherited columns with four:
 * part code, producer, the provider's article, and the provider itself, which comes from the list
 * record. After the inherited steps, AddServOps adds two statements. The first deletes the
 * provider's old bindings for articles in the file; the second inserts a binding for each row
 * whose code and producer match a part.
 */
#include "loaders/articlesdata.h"

#include "db/sqltext.h"

namespace velmar {

namespace {

// Every article column is text, mandatory and skips its row when empty; callers change only the
// fields that differ.
TSelCol* AddArticleColumn(TSelCols& columns, const QString& caption, const QString& mapField, const QString& tmpName,
                          const QString& tmpType, const QString& targetTable, const QString& targetField, quint8 role)
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = caption;
    col->MapField = mapField;
    col->TmpName = tmpName;
    col->TmpType = tmpType;
    col->DataType = TSelCol::TextType;
    col->TargetTable = targetTable;
    col->TargetField = targetField;
    col->Role = role;
    col->Importance = 5;
    col->Mandatory = true;
    col->SkipRowIfEmpty = true;
    return columns.Add(std::move(col));
}

}  // namespace

TArticlesData::TArticlesData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : TDetaillistData(listRecord, std::move(fileData))
{
    // The inherited column set is dropped so only the columns below, after the placeholder, are
    // offered.
    Columns.Clear();
    Columns.AddPlaceholder();
    const QString detail = QStringLiteral("detail");
    const QString articles = QStringLiteral("provider_articles");

    TSelCol* code = AddArticleColumn(Columns, QStringLiteral("Код детали"), QStringLiteral("col_detail_code"),
                                     QStringLiteral("code"), QStringLiteral("char(50) NULL"), detail,
                                     QStringLiteral("code"), 3);
    code->RegExprPattern = PartCodePattern;

    TSelCol* producer = AddArticleColumn(Columns, QStringLiteral("Производитель"), QStringLiteral("col_producer"),
                                         QStringLiteral("producer"), QStringLiteral("char(40)  NULL"), detail,
                                         QStringLiteral("prd_id"), 4);
    producer->CanBeConstant = true;
    producer->ConstFlagField = QStringLiteral("for_producer");
    producer->ConstIdField = QStringLiteral("prd_id");
    producer->ConstNameField = QStringLiteral("PRD_NAME");
    producer->TrimValue = true;

    AddArticleColumn(Columns, QStringLiteral("Артикул от поставщика"), QStringLiteral("col_prov_article"),
                     QStringLiteral("pra_article"), QStringLiteral("char(30)  NOT NULL"), articles,
                     QStringLiteral("pra_article"), 1);

    // The provider is the list record's, never a file column.
    TSelCol* provider = AddArticleColumn(Columns, QStringLiteral("Поставщик"), QStringLiteral("col_provider"),
                                         QStringLiteral("provider1"), QStringLiteral("char(20)  NULL"), articles,
                                         QStringLiteral("pra_provider_id"), 9);
    // The provider can be set only as a constant, never mapped to a file column.
    provider->Mappable = false;
    provider->CanBeConstant = true;
    provider->ConstFlagField = QStringLiteral("for_provider");
    provider->ConstIdField = QStringLiteral("provider_id");
    provider->ConstNameField = QStringLiteral("PRV_NAME");
}

QStringList TArticlesData::WorkKeys() const
{
    // The duplicate removal and the price loaders' article joins go through this column.
    return TDetaillistData::WorkKeys() << QStringLiteral("INDEX idx_article USING BTREE (pra_article)");
}

int TArticlesData::AddServOps()
{
    TDetaillistData::AddServOps();
    const QString temp = GetTempTableName();
    const QString listId = QString::number(GetListId(true));
    // Both statements filter by this quoted constant id, taken from the provider column found by
    // the role it was given above.
    const QString provider = SqlQuote(Columns.FindByRole(9, 0)->ConstantId);
    const TSelCol& producer = *Columns.FindByRole(4, 0);

    // An existing binding of this provider for an article present in the work table is removed, so
    // the insert writes a fresh one and other providers' rows stay.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Удаление дублей..."),
                        QStringLiteral("DELETE pa.* FROM provider_articles pa INNER JOIN ") + temp +
                            QStringLiteral(" us ON us.pra_article = pa.pra_article WHERE pa.pra_provider_id = ") +
                            provider));
    // A constant producer narrows parts by its id; otherwise the row's producer text is matched
    // through producer_names.
    const QString partOfProducer =
        producer.UseConstant
            ? QStringLiteral(" WHERE d.prd_id = ") + SqlQuote(producer.ConstantId) + QLatin1Char(' ')
            : QStringLiteral(" INNER JOIN producer_names pn ON d.prd_id = pn.prd_id AND ") + temp +
                  QStringLiteral(".producer = pn.name ");
    // Each row joins detail on code and then on producer, so a row whose part is not found adds
    // nothing; INSERT IGNORE drops rows that clash with a table key instead of failing the step.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Вставка новых позиций..."),
                        QStringLiteral("INSERT IGNORE INTO provider_articles  (`pra_prl_id`, `pra_detail_id`,"
                                       "`pra_provider_id`,`pra_article`)  SELECT ") +
                            listId + QStringLiteral(" , ") + QStringLiteral("      d.detail_id, ") + provider +
                            QStringLiteral(" , ") + temp + QStringLiteral(".pra_article ") + QStringLiteral(" FROM ") +
                            temp + QStringLiteral(" INNER JOIN detail d ON d.code = ") + temp +
                            QStringLiteral(".code ") + partOfProducer));
    // Returns the total step count, the inherited steps included.
    return int(ServOps.Count());
}

QString TArticlesData::GetListTableName() const
{
    return QStringLiteral("provider_article_lists");
}

QString TArticlesData::GetClassName() const
{
    return QStringLiteral("TArticlesData");
}

QString TArticlesData::GetTemplatesDir() const
{
    return TemplatesRoot() + QStringLiteral("/Articles");
}

}  // namespace velmar
