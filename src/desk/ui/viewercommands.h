#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmar {

class TDbSession;
class TMainForm;

// Sets the handlers of "Открыть цены" and "Выгрузить..." on the main window and the viewer
// of the after-load dialog's "Показать... (F3)". When the commands may run is the window's
// rule; an export running keeps "Выгрузить..." off until it ends.
void InstallViewerCommands(TMainForm& window);

// The parts viewer of a producer, for the producer dictionary's "Детали".
std::function<void(QWidget* parent, const QString& prdName)> ProducerDetailsViewer(TDbSession& session);

}  // namespace velmar
