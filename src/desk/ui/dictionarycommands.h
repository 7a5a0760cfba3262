#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmar {

class TCommandSet;
class TDbSession;
class TMainForm;

// The parts viewer for one producer's name ("Детали" of the producer dictionary).
using TProducerDetailsViewer = std::function<void(QWidget* parent, const QString& prdName)>;

// Sets the handlers of the "Справочники" commands: each opens its dictionary (made on first
// use and kept, the producers' made for each use) and, after it closes, rereads the main
// window's copies of the table. A producer merge chosen in the producer dictionary starts
// when the dictionary has closed. When the commands may run is the main window's rule.
void InstallDictionaryCommands(TCommandSet& commands, TDbSession& session, TMainForm& window,
                               TProducerDetailsViewer detailsViewer = {});

}  // namespace velmar
