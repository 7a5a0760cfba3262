/*
 * Turns the list selected in the main window into a shell script line for unattended loading.
 * RunAutomatizeParams takes the list parameters from the focused grid, adds the options from the
 * options dialog, asks for the script file with its own append or overwrite question, writes an
 * optional password file and then the line that calls the headless loader. The file chooser is a
 * parameter; InstallAutomatizeParamsCommand supplies one built on a file dialog and binds the flow
 * to the form's command set. Every failure is shown as an error box and ends the command.
 */
#include "desk/ui/automatizeparamscommand.h"

#include "automation/automatize.h"
#include "automation/automatizescript.h"
#include "automation/ui/automatizeoptionsdialog.h"
#include "base/appglobals.h"
#include "base/operatorprompts.h"
#include "desk/maindata.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "widgets/commandset.h"
#include "widgets/filedialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace velmar {

namespace {

// Loader parameter text and the list kind shown in the options dialog; empty parameters mean no
// loadable list.
struct TListParameters {
    QString parameters;
    QString description;
};

// The list of the focused grid as parameter items; empty when no loadable list is current.
TListParameters ParametersOfGrid(TMainForm& form)
{
    TMainData& d = form.Data();
    // Empty unless the set is open and has a current row, so a closed or empty grid yields no
    // parameters.
    const auto id = [](TDataSet& set, const QString& field) {
        return set.IsOpen() && set.CurrentRow() >= 0 ? set.Text(field) : QString();
    };
    switch (form.CurrentGrid()) {
    case TGrid::Prices:
        if (const QString p = id(d.prices, QStringLiteral("pricelist_id")); !p.isEmpty())
            return {QStringLiteral("pricelist_id=") + p, QStringLiteral("Прайса")};
        break;
    case TGrid::UpdateLists:
        // An update list names itself and the price list it updates; update row 7 under price 42
        // gives "updpricelist_id=7,pricelist_id=42".
        if (const QString u = id(d.updateLists, QStringLiteral("pricelist_id")); !u.isEmpty())
            return {QStringLiteral("updpricelist_id=") + u + QStringLiteral(",pricelist_id=") +
                        id(d.prices, QStringLiteral("pricelist_id")),
                    QStringLiteral("Обновление прайса")};
        break;
    case TGrid::Details:
        if (const QString p = id(d.details, QStringLiteral("detaillist_id")); !p.isEmpty())
            return {QStringLiteral("detaillist_id=") + p, QStringLiteral("Деталей")};
        break;
    case TGrid::Crosses:
        if (const QString p = id(d.crosses, QStringLiteral("crosslist_id")); !p.isEmpty())
            return {QStringLiteral("crosslist_id=") + p, QStringLiteral("Кроссов")};
        break;
    case TGrid::Articles:
        // Article lists keep their id in prl_id, but the loader takes it as articlelist_id.
        if (const QString p = id(d.articles, QStringLiteral("prl_id")); !p.isEmpty())
            return {QStringLiteral("articlelist_id=") + p, QStringLiteral("Артикулов")};
        break;
    case TGrid::AttachedPrices:
        // Attached prices are passed on as ordinary price lists.
        if (const QString p = id(d.attachedPrices, QStringLiteral("pricelist_id")); !p.isEmpty())
            return {QStringLiteral("pricelist_id=") + p, QStringLiteral("Прайса")};
        break;
    default:
        break;
    }
    return {};
}

// The headless loader beside this program: a scheduler has no display for the desktop one.
QString LoaderPath()
{
    // An absolute path beside the running executable, so the script does not depend on its working
    // directory.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("velmar-load"));
}

}  // namespace

void RunAutomatizeParams(TMainForm& form, const TScriptFileChooser& chooseFile)
{
    const TListParameters list = ParametersOfGrid(form);
    if (list.parameters.isEmpty()) {
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Чтобы получить параметры автоматической загрузки -\nнеобходимо выделить "
                                    "загруженный элемент в списке с прайсами, обновлениями,\nдеталями, кросами или "
                                    "артикулами."));
        return;
    }
    TfrmAutomatizeOptions dialog(list.description, list.parameters, &form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The profile comes from the automation context and is empty when the program runs without
    // one.
    const QString profile = App().automation ? App().automation->chosenProfileName : QString();
    const TAutomatizeOptions options = dialog.Options(profile);
    // Options are checked before any file is asked for, so a rejected set of options writes
    // nothing.
    if (const QString problem = AutomatizeOptionsProblem(options); !problem.isEmpty()) {
        ShowErrorBox(QStringLiteral("Ошибка! "), problem);
        return;
    }
    const QString parameters = AutomatizeParameters(list.parameters, options);

    QString path;
    bool append = false;
    // Repeats until a path is settled: an empty answer ends the command, a new path is written
    // fresh, and for an existing file Yes appends, No overwrites and Cancel asks for another file.
    for (;;) {
        path = chooseFile();
        if (path.isEmpty())
            return;
        if (!QFileInfo::exists(path))
            break;
        const int answer = OperatorPrompts().MessageBox(
            QStringLiteral("Файл уже существует!\nНажмите ДА, чтобы ДОПИСАТЬ в файл новую команду автозагрузки.\n"
                           "Нажмите НЕТ, чтобы ПЕРЕЗАПИСАТЬ файл.\nНажмите ОТМЕНА, чтобы выбрать другой файл."),
            QStringLiteral("Velmar"), mb::YesNoCancel | mb::IconQuestion, 0);
        if (answer == id::Cancel)
            continue;
        append = answer == id::Yes;
        break;
    }

    // A typed password goes into a file of its own that only the owner reads; without one
    // the loader takes VELMAR_PASSWORD from its environment.
    QString passwordFile;
    if (!dialog.Password().isEmpty()) {
        // The password file is written before the script; if it cannot be written, the command
        // stops and no script line is written.
        passwordFile = PasswordFileFor(path, options.login);
        if (const QString error = WritePasswordFile(passwordFile, dialog.Password()); !error.isEmpty()) {
            ShowErrorBox(QStringLiteral("Ошибка! "), error);
            return;
        }
    }
    // VELMAR_HOME is passed on as it is now set; when it is unset the string is empty.
    const QString home = qEnvironmentVariable("VELMAR_HOME");
    // append chooses between adding a command line to the existing script and replacing the file.
    if (const QString error = WriteAutomatizeScript(
            path, ScriptCommandLine(LoaderPath(), parameters, passwordFile, home), append);
        !error.isEmpty()) {
        ShowErrorBox(QStringLiteral("Ошибка! "), error);
        return;
    }
    OperatorPrompts().MessageBox(QStringLiteral("Пакетный файл для автоматической загрузки сохранен под именем \n\n") +
                                     QDir::toNativeSeparators(path),
                                 QStringLiteral("Velmar"), mb::Ok | mb::IconInformation, 0);
}

void InstallAutomatizeParamsCommand(TMainForm& form)
{
    // The handler and the chooser capture the form by reference, so they rely on the form
    // outliving its command set.
    form.Commands().SetHandler(cmd::AutomatizeParams, [&form] {
        RunAutomatizeParams(form, [&form] {
            QFileDialog dialog(&form, QStringLiteral("Сохранить сценарий *.sh под именем..."));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilters({QStringLiteral("Сценарии .sh (*.sh)"), QStringLiteral("Все файлы (*)")});
            dialog.setDefaultSuffix(QStringLiteral("sh"));
            // The question about an existing file is the command's own.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            UseRussianFileTypes(dialog);
            // A cancelled dialog or an empty selection returns an empty path, which ends the
            // command.
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                       ? dialog.selectedFiles().first()
                       : QString();
        });
    });
}

}  // namespace velmar
