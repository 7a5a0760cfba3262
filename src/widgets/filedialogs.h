#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace velmar {

// The program's file dialogs name folders and file types in Russian ("Папка", "Файл xlsx"),
// which Qt's own translations leave in English.
void UseRussianFileTypes(QFileDialog& dialog);

// The file chosen to open or to save; empty when the operator cancels.
QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter);

}  // namespace velmar
