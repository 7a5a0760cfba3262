#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace velmar {

// The command-line parameters of an unattended run and the flags that carry the run
// through the program. One per process, built at start-up; every question and error box
// consults it so that a scheduled run never waits for a person.
//
// The command line is one comma-separated list of name=value items (blanks separate items
// too, an item may be enclosed in double quotes, "" inside quotes is one quote). Names are
// matched without regard to case and the first item of a name wins; numbers are decimal,
// anything else reads as 0.
class Automatize {
public:
    // rawCommandLine: the command line after the program name, as one text.
    explicit Automatize(const QString& rawCommandLine = QString());
    // arguments: the program's arguments without the program name.
    explicit Automatize(const QStringList& arguments);

    Automatize(const Automatize&) = delete;
    Automatize& operator=(const Automatize&) = delete;

    // The raw command line that the arguments stand for: joined by blanks, an argument
    // holding a blank (or empty) enclosed in double quotes so that it stays one item.
    static QString RawCommandLine(const QStringList& arguments);

    // At least one list id is not 0 and a connection is given.
    bool IsValid() const;
    // Makes "replacelist_id" a parameter of this process; called before any is parsed.
    static void AcceptReplacementLists(bool accept = true);
    // Whether the command line names a connection profile (not empty and not "0").
    bool HasConnection() const;
    // The text shown when the parameters are wrong.
    static QString HelpText();
    // "name=value" of every numeric parameter whose value is not a number of its set
    // (mode 0 to 2, ids and minutes not negative); such values read as 0 above.
    const QStringList& BadValues() const { return badValues_; }
    // The names of name=value items that name no parameter ("pricelist_ld", "foo"), as
    // written; items without "=" (switches such as "/NOTEMPORARY") are not counted.
    const QStringList& UnknownNames() const { return unknownNames_; }
    // The parameter names this process reads; the text form writes the numbered price
    // lists as "pricelist_id_N".
    static QStringList KnownNames();
    static QStringList KnownNamesText();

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

private:
    QStringList badValues_;
    QStringList unknownNames_;
};

}  // namespace velmar
