/*
 * Ties each list grid to its list kind and table, and builds what editing and loading a list row
 * need: the row's record, loaded or new, and the loader of the list's kind over it. It also adds
 * the one price list of a web data file after the file is saved. The functions share no state;
 * each works on the connection or session it is handed.
 */
#include "desk/listediting.h"

#include "columns/listrecord.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loaders/articlesdata.h"
#include "loaders/crosslistdata.h"
#include "loaders/detaillistdata.h"
#include "loaders/pricelistdata.h"
#include "loaders/replacelistdata.h"
#include "loaders/updpricelistdata.h"
#include "loading/loadjob.h"
#include "sources/filedata.h"

namespace velmar {

// Prices and UpdateLists leave addCaption empty, so the dialog's own caption is used; UpdateLists
// also leaves editCaption empty, to be built with UpdateListCaption.
std::optional<TListEditing> ListEditingOf(TGrid grid)
{
    switch (grid) {
    case TGrid::Prices:
        return TListEditing{grid, TListKindId::Price, QStringLiteral("pricelist"), QString(),
                            QStringLiteral("Редакция прайс-листа"), QStringLiteral("Не могу записать прайс-лист!")};
    case TGrid::UpdateLists:
        return TListEditing{grid, TListKindId::PriceUpdate, QStringLiteral("pricelist"), QString(), QString(),
                            QStringLiteral("Не могу записать обновление прайс-листа!")};
    case TGrid::Details:
        return TListEditing{grid, TListKindId::Nomenclature, QStringLiteral("detaillist"), QString(),
                            QStringLiteral("Редакция информации о файле номенклатуры"),
                            QStringLiteral("Не могу записать информацию о файле номенклатуры!")};
    case TGrid::Crosses:
        return TListEditing{grid, TListKindId::Cross, QStringLiteral("crosslist"),
                            QStringLiteral("Редакция данных о файле кросс-листа"),
                            QStringLiteral("Редакция информации о файле кроссов"),
                            QStringLiteral("Не могу записать информацию о файле кроссов!")};
    case TGrid::Replaces:
        return TListEditing{grid, TListKindId::Replacement, QStringLiteral("replacelist"),
                            QStringLiteral("Редакция данных о файле замен деталей"),
                            QStringLiteral("Редакция информации о файле замен"),
                            QStringLiteral("Не могу записать информацию о файле замен!")};
    case TGrid::Articles:
        return TListEditing{grid, TListKindId::Articles, QStringLiteral("provider_article_lists"),
                            QStringLiteral("Редакция данных о файле артикулов"),
                            QStringLiteral("Редакция информации об артикулах"),
                            QStringLiteral("Не могу записать информацию об артикулах!")};
    default:
        return std::nullopt;
    }
}

QString UpdateListCaption(const QString& priceFile, const QString& priceTable)
{
    return QStringLiteral("Обновление к прайс-листу ") + priceFile + QLatin1Char('\\') + priceTable;
}

void LoadListRecord(TListRecord& record, TDbSession& session, const TListEditing& editing, int listId,
                    qint64 dataFileId)
{
    const std::optional<TListKind> kind = FindListKind(editing.kind);
    // The id column follows the loader's naming of the table, and extra is the kind's additional
    // select text, empty when the kind is not found or has none.
    const QString idColumn = TListData::GetListIdFieldName(editing.table);
    const QString extra = kind && kind->extraSelect ? kind->extraSelect(session, listId) : QString();
    // A positive id loads the existing row; zero or a negative id starts a new row of the data
    // file.
    if (listId > 0) {
        record.Load(session.Connection(), editing.table, idColumn, listId, extra);
        return;
    }
    record.LoadNew(session.Connection(), editing.table, idColumn, extra);
    // A new row starts with producer 1 and for_producer 0, so those fields hold values before the
    // operator chooses a producer.
    record.Set(QStringLiteral("datafile_id"), dataFileId);
    record.Set(QStringLiteral("prd_id"), qint64(1));
    record.Set(QStringLiteral("for_producer"), qint64(0));
}

std::unique_ptr<TListData> CreateListLoader(TListKindId kind, TListRecord* record, std::unique_ptr<TFileData> file)
{
    switch (kind) {
    case TListKindId::Nomenclature:
        return std::make_unique<TDetaillistData>(record, std::move(file));
    case TListKindId::Cross:
        return std::make_unique<TCrosslistData>(record, std::move(file));
    case TListKindId::Replacement:
        return std::make_unique<TReplacelistData>(record, std::move(file));
    case TListKindId::Articles:
        return std::make_unique<TArticlesData>(record, std::move(file));
    case TListKindId::Price:
        return std::make_unique<TPricelistData>(record, std::move(file));
    // The id of the updated price list is read from the file before the file is moved into the
    // loader; with no file it is 0.
    case TListKindId::PriceUpdate: {
        const int updated = file ? file->UpdatedPricelistId() : 0;
        return std::make_unique<TUpdPricelistData>(record, std::move(file), updated);
    }
    }
    // Reached only for a kind value outside the listed enumerators, and then there is no loader.
    return nullptr;
}

void AddWebPriceList(TDbConnection& connection, const TDataSet& files)
{
    const QString id = files.Text(QStringLiteral("datafile_id"));
    // Only a web file, with is_web "1" after trimming, and a non-empty id gets a price list;
    // anything else returns at once.
    if (files.Text(QStringLiteral("is_web")).trimmed() != QLatin1String("1") || id.isEmpty())
        return;
    TDbQuery lists = connection.Query(QStringLiteral("select * from pricelist where datafile_id=") + SqlQuote(id));
    // Any existing price list of the file stops the insert, so a file saved twice still has only
    // one.
    if (lists.Next())
        return;
    // The new price list is enabled and takes the file's filename as its table name.
    connection.Execute(QStringLiteral("INSERT INTO pricelist (is_enabled, tablename, datafile_id) VALUES (1, ") +
                       SqlQuote(files.Text(QStringLiteral("filename"))) + QStringLiteral(", ") + SqlQuote(id) +
                       QLatin1Char(')'));
}

}  // namespace velmar
