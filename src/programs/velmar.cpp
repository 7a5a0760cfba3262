#include "app/version.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvex"));
    QApplication::setApplicationName(QStringLiteral("Velmar"));
    QApplication::setApplicationVersion(velmar::AppVersion());

    if (QApplication::arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "Velmar " << velmar::AppVersion() << " (" << velmar::BuildDate()
                            << ")\n";
        return 0;
    }

    // The message loop runs until the main window closes; with no window yet it ends at once.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
