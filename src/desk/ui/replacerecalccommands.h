#pragma once

#include "catalogue/producer.h"

#include <functional>
#include <optional>

class QWidget;

namespace velmar {

class TCommandSet;
class TDbConnection;
class TDbSession;


// The plain list of producers (TProducerPickDialog).
std::optional<TProducer> PickProducerFromList(TDbConnection& connection, QWidget* parent);

// Sets the handlers of "Пересчет новых замен" (one producer, chosen with picker, the plain
// list when it is empty) and "Полный пересчет замен" (every producer). When the commands may
// run is the main window's rule.
void InstallReplaceRecalcCommands(TCommandSet& commands, TDbSession& session, QWidget* window,
                                  TProducerPicker picker = {});

}  // namespace velmar
