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

// Where a finished numbering says what it did (the main window's status line).
using TStatusLine = std::function<void(const QString& text)>;

// Sets the handlers of "Пересчет новых замен" (one producer, chosen with picker, the plain
// list when it is empty) and "Полный пересчет замен" (every producer). When the commands may
// run is the main window's rule.
void InstallReplaceRecalcCommands(TCommandSet& commands, TDbSession& session, QWidget* window,
                                  TProducerPicker picker = {}, TStatusLine statusLine = {});

}  // namespace velmar
