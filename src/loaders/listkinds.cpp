/*
 * Maps each list kind to the TListKind a load job needs: the list table, a caption, a flag, a
 * function that builds the SELECT naming the list's constant producer and provider for the grid,
 * and a factory that makes the loader from a list record and a file. The SQL builders in the
 * anonymous namespace are shared between kinds. Cross and replacement lists join producers once
 * for the base column and once for each numbered one. Price and article lists join producers and
 * providers. Price lists and price updates share the pricelist table but differ in the checks
 * their factories make on the file, and an update adds a caption builder that names the list it
 * updates.
 */
#include "loaders/listkinds.h"

#include "base/error.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loaders/articlesdata.h"
#include "loaders/crosslistdata.h"
#include "loaders/detaillistdata.h"
#include "loaders/pricelistdata.h"
#include "loaders/replacelistdata.h"
#include "loaders/updpricelistdata.h"
#include "sources/filedata.h"

#include <QFileInfo>

namespace velmar {

namespace {

// The names of the nomenclature list's constants, as the list grid shows them.
QString DetaillistDisplayFields(const TDbSession& session, int listId)
{
    // The language table is in another database, so its name is qualified with the session's
    // IM_Base and quoted as an identifier. The left joins keep the row when a constant is unset
    // and give a NULL name for it.
    return QStringLiteral("SELECT p.prd_name AS PRD_NAME, u.univers_name AS univers_name, g.lng_name AS LNG_NAME "
                          "FROM detaillist l LEFT JOIN producers p ON p.prd_id = l.prd_id "
                          "LEFT JOIN detail_univers u ON u.univers_id = l.univers_id LEFT JOIN ") +
           SqlIdentifier(session.IM_Base) + QStringLiteral("._languages g ON g.lng_id = l.lng_id WHERE l.detaillist_id = ") +
           QString::number(listId);
}

// The names of the producer constants of a cross or replacement list.
QString ProducerDisplayFields(const QString& table, int listId, int pairs)
{
    QString select = QStringLiteral("SELECT p.prd_name AS PRD_NAME");
    QString joins = QStringLiteral(" FROM ") + table + QStringLiteral(" l LEFT JOIN producers p ON p.prd_id = l.prd_id");
    // For crosslist with pairs = 3 this selects PRD_NAME and PRD_NAME1 to PRD_NAME3 through
    // aliases p and p1 to p3, joined on prd_id and prd_id1 to prd_id3. With pairs = 0 only the
    // base producer is left.
    for (int i = 1; i <= pairs; ++i) {
        const QString n = QString::number(i);
        select += QStringLiteral(", p") + n + QStringLiteral(".prd_name AS PRD_NAME") + n;
        joins += QStringLiteral(" LEFT JOIN producers p") + n + QStringLiteral(" ON p") + n +
                 QStringLiteral(".prd_id = l.prd_id") + n;
    }
    // The list's id column is built as the table name plus _id, for example crosslist_id.
    return select + joins + QStringLiteral(" WHERE l.") + table + QStringLiteral("_id = ") + QString::number(listId);
}

// The names of the producer and provider constants of a price or article list.
std::function<QString(const TDbSession&, int)> ProducerProviderFields(const QString& table)
{
    // The table is captured by value, so the returned function stays usable after the argument is
    // gone. The id column comes from TListData::GetListIdFieldName instead of being built from the
    // table name as above.
    return [table](const TDbSession&, int listId) {
        return QStringLiteral("SELECT p.prd_name AS PRD_NAME, v.short_name AS PRV_NAME FROM ") + table +
               QStringLiteral(" l LEFT JOIN producers p ON p.prd_id = l.prd_id LEFT JOIN provider v ON "
                              "v.provider_id = l.provider_id WHERE l.") +
               TListData::GetListIdFieldName(table) + QStringLiteral(" = ") + QString::number(listId);
    };
}

}  // namespace

// Every enumerator has a case, so nullopt comes back only for a value outside the enumeration.
std::optional<TListKind> FindListKind(TListKindId id)
{
    switch (id) {
    case TListKindId::Nomenclature:
        // This kind passes DetaillistDisplayFields as it stands, because it needs the session for
        // IM_Base.
        return TListKind{QStringLiteral("detaillist"), QStringLiteral("Загрузка номенклатуры"), true,
                         DetaillistDisplayFields,
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             return std::make_unique<TDetaillistData>(record, std::move(file));
                         }};
    case TListKindId::Cross:
        return TListKind{QStringLiteral("crosslist"), QStringLiteral("Загрузка кросс-листа"), true,
                         [](const TDbSession&, int listId) {
                             // A cross list names its base producer plus three numbered producer
                             // constants.
                             return ProducerDisplayFields(QStringLiteral("crosslist"), listId, 3);
                         },
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             return std::make_unique<TCrosslistData>(record, std::move(file));
                         }};
    case TListKindId::Replacement:
        return TListKind{QStringLiteral("replacelist"), QStringLiteral("Загрузка замен деталей"), false,
                         [](const TDbSession&, int listId) {
                             // A replacement list names only the base producer.
                             return ProducerDisplayFields(QStringLiteral("replacelist"), listId, 0);
                         },
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             return std::make_unique<TReplacelistData>(record, std::move(file));
                         }};
    case TListKindId::Articles:
        return TListKind{QStringLiteral("provider_article_lists"), QStringLiteral("Загрузка артикулов"), true,
                         ProducerProviderFields(QStringLiteral("provider_article_lists")),
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             return std::make_unique<TArticlesData>(record, std::move(file));
                         }};
    case TListKindId::Price:
        return TListKind{QStringLiteral("pricelist"), QStringLiteral("Загрузка прайс-листа"), true,
                         ProducerProviderFields(QStringLiteral("pricelist")),
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             // An update file carries some positions of another list: loaded as
                             // a price list of its own it would replace all of this one's.
                             if (file && file->UpdatesPricelist())
                                 throw TError(QStringLiteral("Файл \"") + file->FileName() +
                                              QStringLiteral("\" является файлом обновления прайс-листа и не "
                                                             "загружается как прайс-лист."));
                             return std::make_unique<TPricelistData>(record, std::move(file));
                         }};
    case TListKindId::PriceUpdate:
        // Not subject to the update-only minutes: an update records no file date to compare.
        return TListKind{QStringLiteral("pricelist"), QStringLiteral("Загрузка обновления прайс-листа"), false,
                         [](const TDbSession& session, int listId) {
                             // Also the price list the update file names (NULL when there is
                             // none), with its file and sheet for the caption.
                             QString sql = ProducerProviderFields(QStringLiteral("pricelist"))(session, listId);
                             // The extra columns and joins are spliced in just after the select
                             // list, which relies on the exact text " FROM pricelist l " that
                             // ProducerProviderFields produces. The list's datafile holds the
                             // updated list's id in isupdate. The alias u is that list and uf is
                             // its file. If the text differed, the replace would match nothing and
                             // the UPDATED_ fields would be absent.
                             sql.replace(QStringLiteral(" FROM pricelist l "),
                                         QStringLiteral(", u.pricelist_id AS UPDATED_PRICELIST, u.tablename AS "
                                                        "UPDATED_TABLENAME, uf.filename AS UPDATED_FILENAME FROM "
                                                        "pricelist l LEFT JOIN datafile f ON f.datafile_id = "
                                                        "l.datafile_id LEFT JOIN pricelist u ON u.pricelist_id = "
                                                        "f.isupdate LEFT JOIN datafile uf ON uf.datafile_id = "
                                                        "u.datafile_id "));
                             return sql;
                         },
                         [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
                             // The updated list is the one the data-file record names; without it
                             // the merge would have no positions to match.
                             const int updated = file ? file->UpdatedPricelistId() : 0;
                             // A record without the field is not judged. Only a record that has
                             // the field and holds NULL counts as unknown, which is the case when
                             // isupdate points at no existing price list.
                             const bool unknown = record && record->Has(QStringLiteral("UPDATED_PRICELIST")) &&
                                                  record->IsNull(QStringLiteral("UPDATED_PRICELIST"));
                             // A missing file or an UpdatedPricelistId of 0 both give updated <= 0
                             // and throw. The message then carries an empty file name when there
                             // is no file.
                             if (updated <= 0 || unknown)
                                 throw TError(QStringLiteral("Файл \"") + (file ? file->FileName() : QString()) +
                                              QStringLiteral("\" не указывает обновляемый прайс-лист: обновление "
                                                             "не загружается."));
                             // The loader receives the id of the list whose positions it updates.
                             return std::make_unique<TUpdPricelistData>(record, std::move(file), updated);
                         },
                         [](const TListRecord& record) {
                             // Named by what it updates: the price list's file and sheet.
                             const auto field = [&record](const QString& name) {
                                 // Fields the record lacks read as empty, so the caption still
                                 // builds for a record fetched without the update columns.
                                 return record.Has(name) ? record.Text(name) : QString();
                             };
                             // The path is cut to its last component and lowercased, then joined
                             // to the sheet by a backslash. For example, "C:/in/Price.XLS" with
                             // sheet "Sheet1" gives "price.xls\Sheet1".
                             return QStringLiteral("Загрузка обновления для ") +
                                    QFileInfo(field(QStringLiteral("UPDATED_FILENAME"))).fileName().toLower() +
                                    QLatin1Char('\\') + field(QStringLiteral("UPDATED_TABLENAME"));
                         }};
    }
    return std::nullopt;
}

}  // namespace velmar
