#pragma once

#include "base/runcontext.h"

#include <QString>
#include <QStringList>

namespace velmar {

// Reads the command-line parameters of an unattended run into the run's context. One per
// process, built at start-up; every question and error box consults it so that a scheduled
// run never waits for a person.
//
// The command line is one comma-separated list of name=value items (blanks separate items
// too, an item may be enclosed in double quotes, "" inside quotes is one quote). Names are
// matched without regard to case and the first item of a name wins; numbers are decimal,
// anything else reads as 0.
class Automatize : public TRunContext {
public:
    // rawCommandLine: the command line after the program name, as one text.
    explicit Automatize(const QString& rawCommandLine = QString());
    // arguments: the program's arguments without the program name.
    explicit Automatize(const QStringList& arguments);

    // The raw command line that the arguments stand for: joined by blanks, an argument
    // holding a blank (or empty) enclosed in double quotes so that it stays one item.
    static QString RawCommandLine(const QStringList& arguments);

    // Makes "replacelist_id" a parameter of this process; called before any is parsed.
    static void AcceptReplacementLists(bool accept = true);

    // The text shown when the parameters are wrong.
    static QString HelpText();

    // The parameter names this process reads; the text form writes the numbered price
    // lists as "pricelist_id_N".
    static QStringList KnownNames();
    static QStringList KnownNamesText();
};

}  // namespace velmar
