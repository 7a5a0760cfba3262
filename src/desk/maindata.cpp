/*
 * Holds the data sets of the main window and wires them together: master-detail links, calculated
 * display fields, look-ups into other sets, and the SQL each set opens with. The constructor fixes
 * an opening order in order_ in which the sets a set reads from come before it. OpenMainData sets
 * the SQL that depends on the session, closes everything in reverse order and opens it again in
 * that order. Other methods select a row by list id, filter providers by group, and keep the
 * delivery terms following the current attachment, posting unsaved terms before the row changes.
 */
#include "desk/maindata.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "catalogue/deliveryterms.h"
#include "db/dbsession.h"
#include "db/priceuploadrights.h"
#include "db/sqltext.h"
#include "sources/filedata.h"

namespace velmar {

namespace {

// The :DATAFILE_ID parameter is the one named by each SetMaster on the files set below, and
// load_time also comes back as text in load_time_str.
QString ListSql(const QString& table)
{
    return QStringLiteral("select *, ") + QStringLiteral(" CAST(load_time AS CHAR) load_time_str ") +
           QStringLiteral(" from ") + table + QStringLiteral(" where datafile_id = :DATAFILE_ID  order by name");
}

// Treats a value as a flag by its text: "1" and " 1 " count as one, while null, empty or
// non-numeric text converts to 0 and counts as not set.
bool IsOne(const QVariant& value)
{
    return value.toString().trimmed().toLongLong() == 1;
}

}  // namespace

// The second argument is the set's name, which OpenMainData reports as the last table opened when
// opening fails; two sets read datafile and two read pricelist, told apart by the added words.
TMainData::TMainData(TDbSession& session, QObject* parent)
    : QObject(parent),
      session_(session),
      files(session.Connection(), QStringLiteral("datafile"), this),
      prices(session.Connection(), QStringLiteral("pricelist"), this),
      details(session.Connection(), QStringLiteral("detaillist"), this),
      crosses(session.Connection(), QStringLiteral("crosslist"), this),
      replaces(session.Connection(), QStringLiteral("replacelist"), this),
      articles(session.Connection(), QStringLiteral("provider_article_lists"), this),
      updateFiles(session.Connection(), QStringLiteral("datafile (дополнения)"), this),
      updateLists(session.Connection(), QStringLiteral("pricelist (дополнения)"), this),
      stocks(session.Connection(), QStringLiteral("stocks"), this),
      languages(session.Connection(), QStringLiteral("_languages"), this),
      clientCategories(session.Connection(), QStringLiteral("category_client"), this),
      stateStyles(session.Connection(), QStringLiteral("cfg_state_styles"), this),
      currencies(session.Connection(), QStringLiteral("currencies"), this),
      deliveryConditions(session.Connection(), QStringLiteral("delivery_conditions"), this),
      providerGroups(session.Connection(), QStringLiteral("grp_provider"), this),
      producers(session.Connection(), QStringLiteral("producers"), this),
      goodsCategories(session.Connection(), QStringLiteral("class_detail"), this),
      universals(session.Connection(), QStringLiteral("detail_univers"), this),
      wwwSources(session.Connection(), QStringLiteral("www_sources"), this),
      markups(session.Connection(), QStringLiteral("markup"), this),
      goodsGroups(session.Connection(), QStringLiteral("group_goods"), this),
      providers(session.Connection(), QStringLiteral("provider"), this),
      attachedPrices(session.Connection(), QStringLiteral("providers_prices"), this),
      terms(session.Connection(), QStringLiteral("providers_prices (условия поставки)"), this),
      discountProducers(session.Connection(), QStringLiteral("provprodgrp_rate (производители)"), this),
      discountRates(session.Connection(), QStringLiteral("provprodgrp_rate"), this)
{
    // Opening order: look-up sources and masters come first, e.g. currencies and delivery
    // conditions before providers, and producers before the list sets whose FORPRODUCER_VIEW reads
    // producer names. CloseAll walks this list backwards.
    order_ = {&stocks,       &languages,  &clientCategories, &stateStyles,  &currencies,     &deliveryConditions,
              &providerGroups, &markups,  &goodsGroups,      &providers,    &files,          &producers,
              &goodsCategories, &universals, &prices,        &details,      &crosses,        &replaces,
              &updateFiles,  &updateLists, &attachedPrices,  &terms,        &discountProducers, &discountRates,
              &articles,     &wwwSources};
    DefineLists();
    DefineDeliveries();
}

TMainData::~TMainData() = default;

// Compared exactly with "all", with no trimming or case folding; any other mode counts as not all.
bool TMainData::AllMode() const
{
    return session_.AccessMode == QLatin1String("all");
}

// ISPRICE to ISART are 1 to 5 when the file has at least one list of that kind and NULL otherwise,
// telling which kinds a file holds. Update files (isupdate set) are left out. In mode "all" the
// files of every owner except root are shown, files without an owner included; otherwise only the
// session user's files.
QString TMainData::DataFileSql() const
{
    return QStringLiteral(
               "select *,       (SELECT 1 FROM pricelist WHERE pricelist.datafile_id = datafile.datafile_id LIMIT 1) "
               "as ISPRICE,       (SELECT 2 FROM detaillist  WHERE detaillist.datafile_id = datafile.datafile_id "
               "LIMIT 1) as ISDETAIL,       (SELECT 3 FROM crosslist WHERE crosslist .datafile_id = "
               "datafile.datafile_id LIMIT 1) as ISCROSS,       (SELECT 4 FROM replacelist  WHERE "
               "replacelist.datafile_id = datafile.datafile_id LIMIT 1) as ISREPL,       (SELECT 5 FROM "
               "provider_article_lists  WHERE provider_article_lists.datafile_id = datafile.datafile_id LIMIT 1) as "
               "ISART from datafile where ") +
           QStringLiteral(" isupdate is NULL and ") +
           (AllMode() ? QStringLiteral(" (file_owner is null  or file_owner <> 'root')")
                      : QStringLiteral(" file_owner = ") + SqlQuote(session_.AccessUser));
}

// The name comes from the cache that is rebuilt when producers is reset; an id not in it gives an
// empty string.
QString TMainData::ProducerName(const QVariant& prdId) const
{
    return producerNames_.value(prdId.toString());
}

void TMainData::DefineLists()
{
    // FILE is the lower-cased file name, while the update files' FILE below keeps its case.
    files.SetKey(QStringLiteral("datafile"), QStringLiteral("datafile_id"));
    files.AddCalculatedField(QStringLiteral("FILE"), [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(QStringLiteral("filename")).toString()).name.toLower());
    });
    files.AddCalculatedField(QStringLiteral("FILE_DIR"), [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(QStringLiteral("filename")).toString()).dir);
    });
    // IMG is chosen from the file name and from whether is_web counts as one.
    files.AddCalculatedField(QStringLiteral("IMG"), [](const TDataSet::TRowReader& row) {
        return QVariant(DataFileImage(row(QStringLiteral("filename")).toString(), IsOne(row(QStringLiteral("is_web")))));
    });

    // The display name of a list's sheet or table, as its loader would show it.
    const auto tableForView = [](TDataSet* fileSet) {
        // The file name is read from the master set's current row, not from the list row, so each
        // row of the list set is judged by that file: an Excel file shows its sheet's display
        // name, any other file the table name as stored.
        return [fileSet](const TDataSet::TRowReader& row) {
            const QString table = row(QStringLiteral("tablename")).toString().trimmed();
            // The file object is only asked IsExcel here; it is built with an empty QVariant as
            // its second argument.
            const TFileData file(fileSet->Text(QStringLiteral("filename")).trimmed(), QVariant());
            return QVariant(file.IsExcel() ? TFileData::GetSheetDisplayName(table) : table);
        };
    };
    // FORPRODUCER_VIEW shows the producer's name only when for_producer is one, otherwise a single
    // space.
    const auto forProducerView = [this](const TDataSet::TRowReader& row) {
        return QVariant(IsOne(row(QStringLiteral("for_producer"))) ? ProducerName(row(QStringLiteral("prd_id")))
                                                                   : QStringLiteral(" "));
    };
    const std::pair<TDataSet*, QString> lists[] = {
        {&prices, QStringLiteral("pricelist")},
        {&details, QStringLiteral("detaillist")},
        {&crosses, QStringLiteral("crosslist")},
        {&replaces, QStringLiteral("replacelist")},
    };
    // The four list sets share one SQL shape, the files set as master, a key column named after
    // the table plus "_id", and the same two display fields.
    for (const auto& [set, table] : lists) {
        set->SetSql(ListSql(table));
        set->SetMaster(&files, QStringLiteral("datafile_id"), QStringLiteral("DATAFILE_ID"));
        set->SetKey(table, table + QStringLiteral("_id"));
        set->AddCalculatedField(QStringLiteral("TABLENAME_FOR_VIEW"), tableForView(&files));
        set->AddCalculatedField(QStringLiteral("FORPRODUCER_VIEW"), forProducerView);
    }
    // Article lists differ from the other lists: their key is prl_id, their table name is shown as
    // stored, and their producer field is always empty.
    articles.SetSql(QStringLiteral("select *,  CAST(load_time AS CHAR) load_time_str from provider_article_lists\n"
                                   "where datafile_id = :DATAFILE_ID\norder by name"));
    articles.SetMaster(&files, QStringLiteral("datafile_id"), QStringLiteral("DATAFILE_ID"));
    articles.SetKey(QStringLiteral("provider_article_lists"), QStringLiteral("prl_id"));
    articles.AddCalculatedField(QStringLiteral("TABLENAME_FOR_VIEW"), [](const TDataSet::TRowReader& row) {
        return row(QStringLiteral("tablename"));
    });
    articles.AddCalculatedField(QStringLiteral("FORPRODUCER_VIEW"),
                                [](const TDataSet::TRowReader&) { return QVariant(QString()); });

    // Update files are data files whose isupdate holds the id of the current price list, and the
    // master link fills :PRICELIST_ID from the prices' pricelist_id.
    updateFiles.SetSql(QStringLiteral("SELECT * FROM datafile \nWHERE isupdate  =  :PRICELIST_ID \nORDER BY filename;"));
    updateFiles.SetMaster(&prices, QStringLiteral("pricelist_id"), QStringLiteral("PRICELIST_ID"));
    updateFiles.SetKey(QStringLiteral("datafile"), QStringLiteral("datafile_id"));
    updateFiles.AddCalculatedField(QStringLiteral("FILE"), [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(QStringLiteral("filename")).toString()).name);
    });
    updateFiles.AddCalculatedField(QStringLiteral("FILE_DIR"), [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(QStringLiteral("filename")).toString()).dir);
    });

    // Update lists reuse the price-list SQL with the update file as master, so their sheet names
    // are judged by the update file's name.
    updateLists.SetSql(ListSql(QStringLiteral("pricelist")));
    updateLists.SetMaster(&updateFiles, QStringLiteral("datafile_id"), QStringLiteral("DATAFILE_ID"));
    updateLists.SetKey(QStringLiteral("pricelist"), QStringLiteral("pricelist_id"));
    updateLists.AddCalculatedField(QStringLiteral("TABLENAME_FOR_VIEW"), tableForView(&updateFiles));
    updateLists.AddCalculatedField(QStringLiteral("FORPRODUCER_VIEW"), forProducerView);

    currencies.SetSql(QStringLiteral("select * from currencies"));
    deliveryConditions.SetSql(QStringLiteral("select * from delivery_conditions"));
    deliveryConditions.AddCalculatedField(QStringLiteral("DLV_TEXT_STR"), [](const TDataSet::TRowReader& row) {
        return QVariant(row(QStringLiteral("dlv_text")).toString());
    });
    // Provider groups with grp_system 1 are left out of the group list.
    providerGroups.SetSql(QStringLiteral("select * from grp_provider where grp_system <> 1"));
    producers.SetSql(QStringLiteral("select * from producers\norder by prd_name"));
    goodsCategories.SetSql(QStringLiteral("select * from class_detail\norder by name"));
    universals.SetSql(QStringLiteral("select * from detail_univers\norder by univers_name"));
    clientCategories.SetSql(QStringLiteral("select * from category_client"));
    wwwSources.SetSql(QStringLiteral("select * from www_sources"));

    // The producer name cache is rebuilt from all rows whenever producers emits Reset, so
    // ProducerName sees the names of the latest read.
    connect(&producers, &TDataSet::Reset, this, [this] {
        producerNames_.clear();
        for (int row = 0; row < producers.RowCount(); ++row)
            producerNames_.insert(producers.Value(row, QStringLiteral("prd_id")).toString(),
                                  producers.Value(row, QStringLiteral("prd_name")).toString());
    });
}

namespace {

// A look-up field: the source's valueField of the row whose keyField equals the row's field.
TDataSet::TCalculation Lookup(const TDataSet& source, const QString& field, const QString& keyField,
                              const QString& valueField)
{
    // The source is captured by reference; all sources passed below are members of this object. A
    // null key or a closed source gives a null value.
    return [&source, field, keyField, valueField](const TDataSet::TRowReader& row) {
        const QVariant key = row(field);
        if (key.isNull() || !source.IsOpen())
            return QVariant();
        // Keys are compared as text in a linear scan, and the first match wins; e.g. a currency_id
        // of 3 takes the value from the first currencies row whose id reads "3".
        const int keyIndex = source.FieldIndex(keyField);
        for (int r = 0; r < source.RowCount(); ++r) {
            if (source.Value(r, keyIndex).toString() == key.toString())
                return source.Value(r, valueField);
        }
        return QVariant();
    };
}

}  // namespace

void TMainData::DefineDeliveries()
{
    const QString id = QStringLiteral("id");
    const QString name = QStringLiteral("name");
    markups.SetSql(QStringLiteral("select * from markup\norder by name"));
    goodsGroups.SetSql(QStringLiteral("select * from group_goods\norder by name"));

    // Providers show the names of their currency, group and delivery condition, plus the delivery
    // text, all looked up in sets that open before them.
    providers.SetKey(QStringLiteral("provider"), QStringLiteral("provider_id"));
    providers.AddCalculatedField(QStringLiteral("CURRENCY_NAME"),
                                 Lookup(currencies, QStringLiteral("currency_id"), id, name));
    providers.AddCalculatedField(QStringLiteral("GRPPROV_NAME"),
                                 Lookup(providerGroups, QStringLiteral("grpprov_id"), QStringLiteral("grpprov_id"), name));
    providers.AddCalculatedField(QStringLiteral("DLV_NAME"),
                                 Lookup(deliveryConditions, QStringLiteral("dlv_id"), QStringLiteral("dlv_id"), name));
    providers.AddCalculatedField(QStringLiteral("DLV_TEXT"), Lookup(deliveryConditions, QStringLiteral("dlv_id"),
                                                                    QStringLiteral("dlv_id"), QStringLiteral("dlv_text")));

    // Each attachment of the current provider is joined to its price list and data file, so the
    // grid can show the table, name, refresh date and file.
    attachedPrices.SetSql(QStringLiteral("select pp.*, pl.tablename, pl.refresh_date, pl.name, df.filename, "
                                         "pl.datafile_id \n  from providers_prices pp\n  inner join pricelist pl on "
                                         "pp.pricelist_id = pl.pricelist_id\n  inner join datafile df on "
                                         "df.datafile_id = pl.datafile_id\nwhere pp.provider_id = :PROVIDER_ID"));
    attachedPrices.SetMaster(&providers, QStringLiteral("provider_id"), QStringLiteral("PROVIDER_ID"));
    attachedPrices.SetKey(QStringLiteral("providers_prices"), QStringLiteral("providers_prices_id"));
    attachedPrices.AddCalculatedField(QStringLiteral("TABLENAME_FOR_VIEW"), [](const TDataSet::TRowReader& row) {
        return row(QStringLiteral("tablename"));
    });
    // Both the attachment grid and the terms form get the same five look-ups; only the terms also
    // look up the stock and the client category.
    const std::pair<TDataSet*, bool> termSets[] = {{&attachedPrices, false}, {&terms, true}};
    for (const auto& [set, allLookups] : termSets) {
        set->AddCalculatedField(QStringLiteral("CURRENCY_NAME"),
                                Lookup(currencies, QStringLiteral("currency_id"), id, name));
        set->AddCalculatedField(QStringLiteral("DLV_NAME"),
                                Lookup(deliveryConditions, QStringLiteral("dlv_id"), QStringLiteral("dlv_id"), name));
        set->AddCalculatedField(QStringLiteral("GOODS_NAME"),
                                Lookup(goodsGroups, QStringLiteral("gg_id"), QStringLiteral("gg_id"), name));
        set->AddCalculatedField(QStringLiteral("MARKUP_NAME"),
                                Lookup(markups, QStringLiteral("markup_id"), QStringLiteral("markup_id"), name));
        set->AddCalculatedField(QStringLiteral("DLV_TEXT"), Lookup(deliveryConditions, QStringLiteral("dlv_id"),
                                                                   QStringLiteral("dlv_id"), QStringLiteral("dlv_text")));
        if (allLookups) {
            set->AddCalculatedField(QStringLiteral("StockName"), Lookup(stocks, QStringLiteral("stc_id"),
                                                                        QStringLiteral("stc_id"),
                                                                        QStringLiteral("stc_name")));
            set->AddCalculatedField(QStringLiteral("CATEGCLIENT"),
                                    Lookup(clientCategories, QStringLiteral("categ_client_id"),
                                           QStringLiteral("categ_client_id"), name));
        }
    }

    // The terms follow the attachment by hand: edits not yet saved are posted first.
    terms.SetSql(QStringLiteral("select *  from providers_prices \nwhere providers_prices_id = :PROVIDERS_PRICES_ID\n"));
    terms.SetKey(QStringLiteral("providers_prices"), QStringLiteral("providers_prices_id"));
    // The numbers are typed as text: a comma or a point, anything else refused before a write.
    terms.BeforePost = [](TDataSet& set) {
        set.SetValue(QStringLiteral("correct_price"), CorrectPriceValue(set.Text(QStringLiteral("correct_price"))));
        set.SetValue(QStringLiteral("max_days"),
                     DaysValue(QStringLiteral("Гарант. срок поставки, дней"), set.Text(QStringLiteral("max_days"))));
        set.SetValue(QStringLiteral("delivery_days"), DaysValue(QStringLiteral("Средний срок поставки, дней"),
                                                                set.Text(QStringLiteral("delivery_days"))));
    };
    // Every change of the current attachment runs FollowAttachment, which deals with pending terms
    // before the new row's terms are read.
    connect(&attachedPrices, &TDataSet::CurrentChanged, this, [this] { FollowAttachment(); });

    // Each producer that has rates for the current attachment, listed once, ordered by name.
    discountProducers.SetSql(QStringLiteral(
        "select distinct r.prd_id, prd.prd_name, r.providers_prices_id from provprodgrp_rate r\n      INNER JOIN "
        "producers prd ON prd.prd_id = r.prd_id\n   WHERE r.providers_prices_id = :providers_prices_id\n   order by "
        "prd.prd_name"));
    discountProducers.SetMaster(&attachedPrices, QStringLiteral("providers_prices_id"),
                                QStringLiteral("providers_prices_id"));
    // The attachment's rates, with the product group returned as name and the producer's name,
    // ordered by producer and then group.
    discountRates.SetSql(QStringLiteral("select prodgrp as name, provprodgrp_rate.*, prd_name from provprodgrp_rate \n "
                                        "INNER JOIN producers prd ON prd.prd_id = provprodgrp_rate.prd_id\nwhere "
                                        "providers_prices_id = :providers_prices_id\n   order by prd_name, name"));
    discountRates.SetMaster(&attachedPrices, QStringLiteral("providers_prices_id"),
                            QStringLiteral("providers_prices_id"));
    discountRates.SetKey(QStringLiteral("provprodgrp_rate"), QStringLiteral("ppgr_id"));
}

// The new filter replaces the old one and is applied at once: All clears it, NoGroup keeps rows
// with a null group, and Group compares grpprov_id as text with groupId.
void TMainData::FilterProviders(TGroupFilter filter, const QString& groupId)
{
    switch (filter) {
    case TGroupFilter::All:
        providers.SetFilter({});
        break;
    case TGroupFilter::NoGroup:
        providers.SetFilter([](const TDataSet::TRowReader& row) { return row(QStringLiteral("grpprov_id")).isNull(); });
        break;
    case TGroupFilter::Group:
        providers.SetFilter([groupId](const TDataSet::TRowReader& row) {
            return row(QStringLiteral("grpprov_id")).toString() == groupId;
        });
        break;
    }
    providers.ApplyFilter();
}

bool TMainData::PostTerms()
{
    // Browse means nothing is being edited, so there is nothing to post.
    if (terms.State() == TDataSet::TState::Browse)
        return true;
    // A failed post is shown to the operator and reported to the caller as false.
    try {
        terms.Post();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
        return false;
    }
}

void TMainData::FollowAttachment()
{
    // Guards against re-entry, because the Locate below can move the attachment row, which emits
    // CurrentChanged and would call this method again.
    if (followingAttachment_)
        return;
    // The key is read before posting, so that after a failure the grid can go back to the
    // attachment whose terms were being edited.
    const QString editedKey = terms.Text(QStringLiteral("providers_prices_id"));
    if (!PostTerms()) {
        // The operator stays on the attachment whose terms could not be saved.
        followingAttachment_ = true;
        const bool found = attachedPrices.Locate(QStringLiteral("providers_prices_id"), editedKey);
        followingAttachment_ = false;
        // Back on that row, the unsaved terms stay for the operator to correct; if the row is
        // gone, the edits are cancelled and the new row's terms are read.
        if (found)
            return;
        terms.Cancel();
    }
    // With the attachments open but no current row, the parameter is null, and a comparison with
    // NULL matches no terms row.
    const bool row = attachedPrices.IsOpen() && attachedPrices.CurrentRow() >= 0;
    // When the attachments are closed, the terms are closed too.
    if (!attachedPrices.IsOpen()) {
        terms.Close();
        return;
    }
    terms.SetParam(QStringLiteral("PROVIDERS_PRICES_ID"),
                   row ? attachedPrices.Value(QStringLiteral("providers_prices_id")) : QVariant());
    terms.Open();
}

void TMainData::CloseAll()
{
    // Reverse of the opening order, so the sets that read from others close before the sets they
    // read.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        (*it)->Close();
}

TMainData::TOpenResult TMainData::OpenMainData()
{
    CloseAll();
    // The shop database's name, trimmed; with none, nothing is opened and the caller learns why.
    const QString shop = session_.IM_Base.trimmed();
    if (shop.isEmpty())
        return TOpenResult::NoShopDatabase;
    // The shop database name is backtick-quoted because it is used as an identifier in the stocks,
    // languages and state style queries.
    const QString base = SqlIdentifier(shop);
    stocks.SetSql(QStringLiteral("SELECT stc_id, stc_name FROM ") + base + QStringLiteral(".stocks"));
    languages.SetSql(QStringLiteral("SELECT lng_id, lng_name FROM ") + base +
                     QStringLiteral("._languages WHERE lng_default = 0"));
    stateStyles.SetSql(QStringLiteral("select sts_id, sts_style from ") + base + QStringLiteral(".cfg_state_styles"));
    // The files' SQL depends on the session's mode and user, so it is built again at each open.
    files.SetSql(DataFileSql());
    // With complete price-upload rights, only the operator's own provider is listed; otherwise
    // providers with no group or a non-system group, by short name.
    if (session_.PriceUploadRights && session_.PriceUploadRights->IsComplete()) {
        providers.SetSql(QStringLiteral("SELECT * FROM provider WHERE provider_id = ") +
                         SqlQuote(QString::number(session_.PriceUploadRights->ProviderId)));
    } else {
        providers.SetSql(QStringLiteral("select * from provider\nwhere grpprov_id  IS NULL OR grpprov_id IN \n"
                                        "(SELECT grpprov_id FROM grp_provider WHERE grp_system = 0)\norder by short_name"));
    }
    try {
        for (TDataSet* set : order_) {
            // lastOpened_ is set before each Open, so after a failure it names the set that
            // failed.
            lastOpened_ = set->Name();
            // A detail has opened with its master already; read again, its look-ups are open now.
            set->Open();
        }
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Не могу открыть необходимые таблицы базы данных!\nПоследняя таблица: ") +
                         lastOpened_ + QStringLiteral("Проверьте настройки подключения к базе.\n\nОШИБКА: ") +
                         ErrorText(e));
        // The sets opened before the failure are not closed here.
        return TOpenResult::Failed;
    }
    // Opened is emitted only after every set in the order has opened.
    Q_EMIT Opened();
    return TOpenResult::Opened;
}

TDataSet* TMainData::ListSet(const QString& listTable)
{
    // Maps a list table to the set that shows its lists; any other table gives null.
    if (listTable == QLatin1String("pricelist"))
        return &prices;
    if (listTable == QLatin1String("detaillist"))
        return &details;
    if (listTable == QLatin1String("crosslist"))
        return &crosses;
    if (listTable == QLatin1String("replacelist"))
        return &replaces;
    if (listTable == QLatin1String("provider_article_lists"))
        return &articles;
    return nullptr;
}

TMainData::TSelectResult TMainData::SelectList(const QString& listTable, int listId, QString* dataFileId)
{
    TDataSet* lists = ListSet(listTable);
    // Article lists key on prl_id; every other list table keys on its name plus "_id".
    const QString idColumn = listTable == QLatin1String("provider_article_lists") ? QStringLiteral("prl_id")
                                                                                  : listTable + QStringLiteral("_id");
    QString fileId;
    // The data file id is asked from the server, because the list's file need not be the files
    // set's current row.
    if (lists) {
        fileId = session_.Connection()
                     .QueryValue(QStringLiteral("SELECT datafile_id FROM ") + listTable + QStringLiteral(" WHERE ") +
                                 idColumn + QStringLiteral(" = ") + SqlQuote(QString::number(listId)))
                     .value_or(QString());
    }
    // The caller gets the file id even when selecting fails; it is empty when the table is unknown
    // or the list row is not found.
    if (dataFileId)
        *dataFileId = fileId;
    // The file row is selected first so that the list set shows that file's lists, where the list
    // is then looked for.
    if (!lists || !files.Locate(QStringLiteral("datafile_id"), fileId))
        return TSelectResult::NoDataFile;
    // NoDataFile covers an unknown table or a file missing from the files set, e.g. another user's
    // file outside mode "all"; NoList covers a closed list set or a missing list row.
    if (!lists->IsOpen() || !lists->Locate(idColumn, QString::number(listId)))
        return TSelectResult::NoList;
    return TSelectResult::Selected;
}

bool TMainData::SelectUpdateList(int updateListId)
{
    TDbQuery query = session_.Connection().Query(
        QStringLiteral("SELECT f.datafile_id, f.isupdate FROM pricelist l INNER JOIN datafile f ON f.datafile_id = "
                       "l.datafile_id WHERE l.pricelist_id = ") +
        SqlQuote(QString::number(updateListId)));
    // It is not an update list when the row is missing or its file's isupdate is null.
    if (!query.Next() || query.IsNull(1))
        return false;
    const QString updateFile = query.Text(0);
    // isupdate of an update file holds the id of the price list it updates, which is also what the
    // update files' SQL matches.
    const int priceList = static_cast<int>(query.Int(1));
    // Three selections in order: the price list and its file, then the update file under that
    // price list, then the update list under that file. Each depends on the row the one before
    // selected, and any failure gives false.
    return SelectList(QStringLiteral("pricelist"), priceList, nullptr) == TSelectResult::Selected &&
           updateFiles.Locate(QStringLiteral("datafile_id"), updateFile) &&
           updateLists.Locate(QStringLiteral("pricelist_id"), QString::number(updateListId));
}

}  // namespace velmar
