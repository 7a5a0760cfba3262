#pragma once

#include "db/dataset.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

namespace velmar {

class TDbSession;

// The rows behind the main window: the data files of the operator, the lists of the
// selected file, the update files and lists of the selected price list, and the look-ups
// the window and its dialogs share. No widgets: the window shows these sets.
class TMainData : public QObject {
    Q_OBJECT
public:
    explicit TMainData(TDbSession& session, QObject* parent = nullptr);
    ~TMainData() override;

    enum class TOpenResult { Opened, Failed, NoShopDatabase };
    // Closes and opens every set in order. Failed: the error box naming the last set was
    // shown and the sets opened before it stay open. NoShopDatabase: the session names no
    // shop database (the caller ends the program after its notice).
    TOpenResult OpenMainData();
    void CloseAll();
    // The name of the set opened last (or being opened when the opening failed).
    const QString& LastOpened() const { return lastOpened_; }

    // The data-file filter of the operator's mode.
    QString DataFileSql() const;
    bool AllMode() const;

    // The list set of a list table ("pricelist", "detaillist", "crosslist", "replacelist",
    // "provider_article_lists"); nullptr for any other name.
    TDataSet* ListSet(const QString& listTable);

    enum class TSelectResult { Selected, NoDataFile, NoList };
    // Makes the list's data file and the list current. *dataFileId receives the file's id
    // as read (empty when the list does not exist).
    TSelectResult SelectList(const QString& listTable, int listId, QString* dataFileId);
    // Makes an update list current: its price list (the one its data file updates), the
    // update file and the update list. false when one of them is not shown.
    bool SelectUpdateList(int updateListId);

private:
    TDbSession& session_;

public:
    // Data files and the lists of the selected one.
    TDataSet files;
    TDataSet prices;
    TDataSet details;
    TDataSet crosses;
    TDataSet replaces;
    TDataSet articles;
    TDataSet updateFiles;  // of the selected price list
    TDataSet updateLists;  // of the selected update file
    // Look-ups.
    TDataSet stocks;
    TDataSet languages;
    TDataSet clientCategories;
    TDataSet stateStyles;
    TDataSet currencies;
    TDataSet deliveryConditions;
    TDataSet providerGroups;
    TDataSet producers;
    TDataSet goodsCategories;
    TDataSet universals;
    TDataSet wwwSources;
    // The deliveries page: the providers (of the group filter), the price lists attached to
    // the current one, the terms of the current attachment and its discount rates.
    TDataSet markups;
    TDataSet goodsGroups;
    TDataSet providers;
    TDataSet attachedPrices;
    TDataSet terms;
    TDataSet discountProducers;
    TDataSet discountRates;

    // The provider group filter: all providers, those without a group, or one group's.
    enum class TGroupFilter { All, NoGroup, Group };
    void FilterProviders(TGroupFilter filter, const QString& groupId = QString());

    // Posts the terms of the current attachment when they were changed; a refusal is shown
    // as the common error box and the edits stay. True when nothing is left unsaved.
    bool PostTerms();

    // Every set, in the order they are opened.
    const std::vector<TDataSet*>& Sets() const { return order_; }

Q_SIGNALS:
    void Opened();

private:
    void DefineLists();
    void DefineDeliveries();
    void FollowAttachment();
    QString ProducerName(const QVariant& prdId) const;

    std::vector<TDataSet*> order_;
    QHash<QString, QString> producerNames_;
    QString lastOpened_;
    bool followingAttachment_ = false;
};

}  // namespace velmar
