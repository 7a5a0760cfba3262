/*
 * Shows a progress window titled with the caption and naming the detail_replace table, and lets it
 * paint. It then starts a TReplaceRecalcThread for producerId with a closer for the window and
 * returns the thread without waiting.
 */
#include "catalogue/ui/startreplacerecalc.h"

#include "catalogue/replacerecalcthread.h"
#include "loading/ui/progresswindow.h"

#include <QCoreApplication>

namespace velmar {

using namespace Qt::StringLiterals;

TReplaceRecalcThread* StartReplaceRecalc(QWidget* mainWindow, TDbConnection& connection,
                                         const QString& producerId, const QString& caption)
{
    auto* progress = new TProcessRepForm(mainWindow);
    progress->setWindowTitle(caption);
    progress->SetPricelistName(QString());
    progress->SetFileName(QString());
    progress->SetTableName(u"detail_replace"_s);
    progress->SetStage(u"Инициализация..."_s);
    progress->show();
    // Lets the window appear before the work begins.
    QCoreApplication::processEvents();

    auto* thread = new TReplaceRecalcThread;
    thread->Start(*progress, connection, producerId, TProcessRepForm::Closer(progress));
    return thread;
}

}  // namespace velmar
