/*
 * Shows a progress window with the file labels hidden and the names blanked, and lets it paint. It
 * then starts a heap-allocated TSliyaniePrdThread, passing it a closer for the window, and returns
 * the thread without waiting.
 */
#include "catalogue/ui/startproducermerge.h"

#include "catalogue/sliyanieprdthread.h"
#include "loading/ui/progresswindow.h"

#include <QCoreApplication>

namespace velmar {

using namespace Qt::StringLiterals;

TSliyaniePrdThread* StartProducerMerge(QWidget* mainWindow, TDbConnection& connection,
                                       TPairOfProducersList pairs)
{
    auto* progress = new TProcessRepForm(mainWindow);
    progress->setWindowTitle(u"Слияние производителей"_s);
    progress->HideFileLabels();
    progress->SetPricelistName(QString());
    progress->SetFileName(QString());
    progress->SetTableName(QString());
    progress->SetStage(u"Инициализация..."_s);
    progress->show();
    // Lets the window appear before the thread starts its work.
    QCoreApplication::processEvents();

    auto* thread = new TSliyaniePrdThread;
    thread->Start(*progress, connection, std::move(pairs), TProcessRepForm::Closer(progress));
    return thread;
}

}  // namespace velmar
