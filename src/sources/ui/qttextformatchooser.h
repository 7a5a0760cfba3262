#pragma once

#include "sources/textformatchooser.h"

#include <QObject>

namespace velmar {

// The format dialog of the desktop program. Calls from a worker thread (the load) wait
// for the main thread to show it.
class QtTextFormatChooser : public QObject, public ITextFormatChooser {
    Q_OBJECT
public:
    int ChooseTextFormat(const QStringList& formats, int proposed, int selfCloseMs) override;

private:
    int ShowInThisThread(const QStringList& formats, int proposed, int selfCloseMs);
};

}  // namespace velmar
