#include "desk/ui/replacerecalccommands.h"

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
                                  TProducerPicker picker)
{
    if (!picker)
        picker = PickProducerFromList;
    commands.SetHandler(cmd::ReplaceRecalc, [&session, window, picker] {
        const std::optional<TProducer> producer = picker(session.Connection(), window);
        if (!producer)
            return;
        StartReplaceRecalc(window, session.Connection(), QString::number(producer->prd_id),
                           u"Пересчет замен для производителя "_s + producer->prd_name);
    });
    commands.SetHandler(cmd::FullReplaceRecalc, [&session, window] {
        StartReplaceRecalc(window, session.Connection(), u"0"_s, u"Полный пересчет замен"_s);
    });
}

}  // namespace velmar
