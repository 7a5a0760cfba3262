#pragma once

#include <QStringList>

namespace velmar {

// Where the engine lets the operator pick the format of a text file. The desktop program
// installs the format dialog; headless runs and tests take the proposed format.
class ITextFormatChooser {
public:
    virtual ~ITextFormatChooser() = default;

    // The index of the chosen format. selfCloseMs > 0: the choice closes itself after that
    // time with what is selected then. Calls may come from any thread.
    virtual int ChooseTextFormat(const QStringList& formats, int proposed, int selfCloseMs) = 0;
};

// The chooser in force; without an installed one, the proposed format is taken.
ITextFormatChooser& TextFormatChooser();
// Installs a chooser (not owned); nullptr goes back to the headless one.
void SetTextFormatChooser(ITextFormatChooser* chooser);

}  // namespace velmar
