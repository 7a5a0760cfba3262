#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace velmar {

// The row of "OK" (default: Enter) and "Отмена" (Esc) at the right of a dialog's bottom;
// returns "OK", whose enabled state the dialog keeps.
QPushButton* AddOkCancelRow(QDialog* dialog, QBoxLayout* layout);

}  // namespace velmar
