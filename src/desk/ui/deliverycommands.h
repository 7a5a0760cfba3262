#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmar {

class TDeliveriesPage;
class TMainForm;

// Lets the operator choose a loaded price list; nullopt when he gave up.
using TPricePicker = std::function<std::optional<int>(QWidget* parent, const QString& caption)>;

// Fills the page " Поставки " and sets the record commands it owns: "Удалить" on every grid
// of the window (with the cascades of the loaded rows and the questions), "Добавить" and
// "Редактировать" on the providers, the attached price lists and the discount rates, and
// "Подключить прайс..." with the picker given. Returns the page (owned by the window).
TDeliveriesPage* InstallDeliveryCommands(TMainForm& form, TPricePicker picker);

// "Подключить прайс...": attaches a picked price list to the current provider.
void acnAttachPriceExecute(TMainForm& form, const TPricePicker& picker);

}  // namespace velmar
