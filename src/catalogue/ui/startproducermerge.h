#pragma once

#include "catalogue/pairofproducers.h"

class QWidget;

namespace velmar {

class TDbConnection;
class TSliyaniePrdThread;

// Runs the interactive merge of the chosen pairs behind a progress window "Слияние
// производителей" that disables mainWindow until the merge has ended. Returns at once;
// the thread reports the outcome, closes the window and deletes itself (its Ended signal
// comes last).
TSliyaniePrdThread* StartProducerMerge(QWidget* mainWindow, TDbConnection& connection,
                                       TPairOfProducersList pairs);

}  // namespace velmar
