#include "app/dbsession.h"
#include "app/operatorprompts.h"
#include "app/startup.h"
#include "app/ui/mainform.h"
#include "app/ui/qtoperatorprompts.h"
#include "app/version.h"

#include <QApplication>
#include <QTextStream>

using namespace velmar;

namespace {

// Creating the main window logs in and connects; the run lasts until it closes.
void RunMainWindow()
{
    TMainForm mainForm(DbSession());
    try {
        mainForm.Open();
        mainForm.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        TMainForm::ShowUnhandledError(e);
    }
    DbSession().CloseSessionAtExit();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvex"));
    QApplication::setApplicationName(QStringLiteral("Velmar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmar"));
    QApplication::setApplicationVersion(AppVersion());

    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--version")}) {
        QTextStream(stdout) << "Velmar " << AppVersion() << " (" << BuildDate() << ")\n";
        return 0;
    }

    QtOperatorPrompts prompts;
    SetOperatorPrompts(&prompts);

    TAppStartup startup(arguments);
    switch (startup.Start()) {
    case TAppStartup::Outcome::ShowHelp:
        ShowMessageBoxTimeout(Automatize::HelpText(), QStringLiteral("Velmar - параметры"),
                              mb::Ok | mb::IconInformation, 0);
        startup.Finish(false);
        break;
    case TAppStartup::Outcome::Failed:
        startup.Finish();
        break;
    case TAppStartup::Outcome::Continue:
        // The profile dialog goes here: it sets App().SelectDBDlgRes, and a cancelled one
        // ends the run without the main window.
        if (App().SelectDBDlgRes == 1)
            RunMainWindow();
        startup.Finish();
        break;
    }
    SetOperatorPrompts(nullptr);
    return 0;
}
