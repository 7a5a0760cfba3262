/*
 * Wires the two replace-recalculation commands to one start routine. The one-producer command
 * first asks the picker for a producer and does nothing when none is chosen. The full command
 * passes producer id "0". Each start launches a thread through StartReplaceRecalc and, when a
 * status line was given, shows the thread's summary there once it ends, if the summary is not
 * empty.
 */
#include "desk/ui/replacerecalccommands.h"

#include "catalogue/replacerecalcthread.h"
#include "catalogue/ui/producerpickdialog.h"
#include "catalogue/ui/startreplacerecalc.h"
#include "db/dbsession.h"
#include "desk/ui/maincommands.h"
#include "widgets/commandset.h"

namespace velmar {

using namespace Qt::StringLiterals;

std::optional<TProducer> PickProducerFromList(TDbConnection& connection, QWidget* parent)
{
    TProducerPickDialog dialog(parent);
    dialog.Fill(connection);
    return dialog.Pick();
}

void InstallReplaceRecalcCommands(TCommandSet& commands, TDbSession& session, QWidget* window,
                                  TProducerPicker picker, TStatusLine statusLine)
{
    if (!picker)
        picker = PickProducerFromList;
    // The session is captured by reference, so it must outlive the command set's handlers; window
    // and statusLine are captured by value.
    const auto start = [&session, window, statusLine](const QString& producerId, const QString& caption) {
        TReplaceRecalcThread* thread = StartReplaceRecalc(window, session.Connection(), producerId, caption);
        if (statusLine)
            QObject::connect(thread, &TReplaceRecalcThread::Ended, window, [thread, statusLine] {
                if (!thread->Summary().isEmpty())
                    statusLine(thread->Summary());
            });
    };
    commands.SetHandler(cmd::ReplaceRecalc, [&session, window, picker, start] {
        const std::optional<TProducer> producer = picker(session.Connection(), window);
        if (!producer)
            return;
        start(QString::number(producer->prd_id), u"Пересчет замен для производителя "_s + producer->prd_name);
    });
    commands.SetHandler(cmd::FullReplaceRecalc, [start] { start(u"0"_s, u"Полный пересчет замен"_s); });
}

}  // namespace velmar
