#pragma once

#include <QString>

#include <functional>

namespace velmar {

class TMainForm;

// Where the script of a scheduled run goes; empty when the operator gave up.
using TScriptFileChooser = std::function<QString()>;

// "Получить параметры ...": writes the command that loads the list of the focused grid
// unattended into a shell script for cron or a systemd timer.
void RunAutomatizeParams(TMainForm& form, const TScriptFileChooser& chooseFile);
// Sets the command's handler on the window, with the save dialog as the chooser.
void InstallAutomatizeParamsCommand(TMainForm& form);

}  // namespace velmar
