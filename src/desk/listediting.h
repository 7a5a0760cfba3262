#pragma once

#include "desk/commandavailability.h"
#include "loaders/listkinds.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmar {

class TDataSet;
class TDbConnection;
class TDbSession;
class TFileData;
class TListData;
class TListRecord;

// How "Добавить" and "Редактировать" treat the rows of one list grid.
struct TListEditing {
    TGrid grid;
    TListKindId kind;
    QString table;
    QString addCaption;   // empty: the dialog's own
    QString editCaption;  // the update lists' caption names their price list (UpdateListCaption)
    QString errorPrefix;  // before the server's message when the row cannot be saved
};

// The list grids' editing; nothing for a grid that is no list grid.
std::optional<TListEditing> ListEditingOf(TGrid grid);

// "Обновление к прайс-листу " + the price list's file + "\" + its table.
QString UpdateListCaption(const QString& priceFile, const QString& priceTable);

// The list record of the list (listId 0: a new row of the file with a placeholder
// producer, stored only when posted), with the display fields of its constants.
void LoadListRecord(TListRecord& record, TDbSession& session, const TListEditing& editing, int listId,
                    qint64 dataFileId);

// The loader of the list's kind over the record, as its mapping dialog works on it; an update
// list's file names the price list it updates.
std::unique_ptr<TListData> CreateListLoader(TListKindId kind, TListRecord* record, std::unique_ptr<TFileData> file);

// A web data file just saved (the current row of files) gets its one price list, named by
// the service, unless it has a price list already.
void AddWebPriceList(TDbConnection& connection, const TDataSet& files);

}  // namespace velmar
