#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace velmar {

// The parameters of the current run and the flags that carry it through the program: the
// lists an unattended run loads, its connection, and whether questions may wait for a
// person. Every layer reads them; the command line fills them in (`Automatize`).
class TRunContext {
public:
    TRunContext() = default;
    virtual ~TRunContext() = default;
    TRunContext(const TRunContext&) = delete;
    TRunContext& operator=(const TRunContext&) = delete;

    // At least one list id is not 0 and a connection is given.
    bool IsValid() const;
    // Whether the command line names a connection profile.
    bool HasConnection() const { return IsGiven(connection); }
    // A command-line value counts when it is there and not "0".
    static bool IsGiven(const QString& value) { return !value.isEmpty() && value != QLatin1String("0"); }

    // "name=value" of every numeric parameter whose value is not a number of its set
    // (mode 0 to 2, ids and minutes not negative); such values read as 0 above.
    const QStringList& BadValues() const { return badValues_; }
    // The names of name=value items that name no parameter ("pricelist_ld", "foo"), as
    // written; items without "=" (switches such as "/NOTEMPORARY") are not counted.
    const QStringList& UnknownNames() const { return unknownNames_; }

    // Set by the profile dialog; written into generated batch files.
    QString chosenProfileName;

    // "pricelist_id_1", "pricelist_id_2", ... up to the first one without a value, then
    // "pricelist_id" when it is not 0. Loaded in this order.
    QList<int> priceListIds;
    int updateListId = 0;        // "updpricelist_id", used with exactly one price list id
    int nomenclatureListId = 0;  // "detaillist_id"
    int crossListId = 0;         // "crosslist_id"
    // "replacelist_id": read only where replacement lists are accepted (the headless loader);
    // the desktop program has no such parameter.
    int replaceListId = 0;
    int articleListId = 0;       // "articlelist_id"
    // "connection" with every "~" turned into a blank (profile names may hold blanks).
    QString connection;
    QString login;
    QString password;
    bool automaticConfirmation = false;  // "YES" > 0
    bool closeAtEnd = false;             // "close" > 0
    int nomenclatureMode = 0;            // "mode": 0 all, 1 only known, 2 only new

    // The unattended sequence has begun.
    std::atomic<bool> runStarted{false};
    // A list is being loaded unattended. The load thread reads it while the progress
    // window's cancel may clear it, hence atomic.
    std::atomic<bool> runInProgress{false};

    // "UpdateOnly": load only when the file's time differs from the stored one by at
    // least this many minutes; 0 loads always.
    int updateOnlyMinutes = 0;

protected:
    QStringList badValues_;
    QStringList unknownNames_;
};

}  // namespace velmar
