/*
 * Entry point of the desktop program: it answers --version on stdout, installs the Qt prompt and
 * text-format services, then lets TAppStartup choose between help, failure and a normal run. A
 * normal run asks for a database profile. Only when a profile is accepted and no termination
 * signal has arrived does it build the main window with the commands of the other windows and run
 * the event loop. Every branch calls startup.Finish, and the service pointers are reset before the
 * objects they point to are destroyed.
 */
#include "automation/automatize.h"
#include "automation/startup.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/terminationsignals.h"
#include "base/version.h"
#include "catalogue/ui/producerdlg.h"
#include "db/dbsession.h"
#include "desk/ui/automatizeparamscommand.h"
#include "desk/ui/deliverycommands.h"
#include "desk/ui/dictionarycommands.h"
#include "desk/ui/listeditcommands.h"
#include "desk/ui/mainform.h"
#include "desk/ui/replacerecalccommands.h"
#include "desk/ui/selectdbdialog.h"
#include "desk/ui/unattendedrun.h"
#include "desk/ui/viewercommands.h"
#include "sources/textformatchooser.h"
#include "sources/ui/qttextformatchooser.h"
#include "viewers/ui/selectloadedpriceform.h"
#include "widgets/qtoperatorprompts.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

using namespace velmar;

namespace {

// Creating the main window logs in and connects; the run lasts until it closes.
void RunMainWindow()
{
    // The window, its commands and the unattended run all live on this function's stack, so they
    // end when the event loop returns.
    TMainForm mainForm(DbSession());
    mainForm.SetProfileDialog([] { return ShowProfileDialog() == QDialog::Accepted; });
    // The commands of the other windows, each set by the window that owns it.
    InstallReplaceRecalcCommands(mainForm.Commands(), DbSession(), &mainForm, PickProducerFromDictionary,
                                 [&mainForm](const QString& text) { mainForm.ShowStatus(text); });
    InstallDictionaryCommands(mainForm.Commands(), DbSession(), mainForm, ProducerDetailsViewer(DbSession()));
    InstallViewerCommands(mainForm);
    InstallDeliveryCommands(mainForm, [](QWidget* parent, const QString& caption) {
        return SelectLoadedPrice(parent, DbSession(), caption);
    });
    // After the deliveries page, whose attached price lists get the list editing commands too.
    InstallListEditCommands(mainForm);
    InstallAutomatizeParamsCommand(mainForm);
    // The lists of a scheduled run are loaded at the window's first activation.
    TUnattendedRun unattended(mainForm, *App().automation);
    try {
        mainForm.Open();
        mainForm.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        // Errors from Open or the event loop are only shown; the database session is still closed
        // below.
        ShowUnhandledError(e);
    }
    DbSession().CloseSessionAtExit();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvex"));
    QApplication::setApplicationName(QStringLiteral("Velmar"));
    // Qt's own buttons ("Yes", "Cancel"...) speak the program's language.
    QTranslator qtTranslator;
    // Looks for Qt's Russian "qtbase" translation in Qt's translation directory; if it is not
    // found, Qt's own texts stay untranslated.
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    QApplication::setApplicationVersion(AppVersion());

    QStringList arguments = QApplication::arguments().mid(1);
    // Only a lone "--version" argument is handled here; with any other arguments, "--version" goes
    // on to startup.
    if (arguments == QStringList{QStringLiteral("--version")}) {
        QTextStream(stdout) << "Velmar " << AppVersion() << " (" << BuildDate() << ")\n";
        return 0;
    }

    // Receives termination signals; the run checks it once the profile dialog returns.
    TTerminationSignals termination;
    QtOperatorPrompts prompts;
    SetOperatorPrompts(&prompts);
    QtTextFormatChooser formatChooser;
    SetTextFormatChooser(&formatChooser);

    TAppStartup startup(arguments);
    switch (startup.Start()) {
    case TAppStartup::Outcome::ShowHelp:
        ShowMessageBoxTimeout(Automatize::HelpText(), QStringLiteral("Velmar - параметры"),
                              mb::Ok | mb::IconInformation, 0);
        // Help and a declined profile end with Finish(false); a failure, an error and a finished
        // run end with Finish().
        startup.Finish(false);
        break;
    case TAppStartup::Outcome::Failed:
        startup.Finish();
        break;
    case TAppStartup::Outcome::Continue:
        try {
            App().SelectDBDlgRes = ShowProfileDialog();
        } catch (const TError& e) {
            WriteAppLog(QStringLiteral("Velmar"), e.Message());
            // Under automatic confirmation the box gets a 20000 ms timeout instead of 0.
            ShowMessageBoxTimeout(e.Message(), QStringLiteral("Velmar"), mb::Ok | mb::IconError,
                                  App().automation->automaticConfirmation ? 20000 : 0);
            startup.Finish();
            break;
        }
        // Without a chosen profile the run ends quietly.
        if (App().SelectDBDlgRes != QDialog::Accepted || termination.Received()) {
            startup.Finish(false);
            break;
        }
        RunMainWindow();
        startup.Finish();
        break;
    }
    // Reset before prompts and formatChooser are destroyed on return, so no global pointer is left
    // to a dead object.
    SetTextFormatChooser(nullptr);
    SetOperatorPrompts(nullptr);
    return 0;
}
