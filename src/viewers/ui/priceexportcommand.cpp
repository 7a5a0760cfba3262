/*
 * Runs the export command. It asks for the export choice and a file path through two replaceable
 * callbacks, builds the statement, shows the status window and starts job_. The job's Progress and
 * Finished signals update and then hide that window. Execute does nothing while job_ is running,
 * so only one export is in flight, and Ended follows the closing message.
 */
#include "viewers/ui/priceexportcommand.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dbsession.h"
#include "viewers/ui/selectproviderform.h"
#include "widgets/filedialogs.h"
#include "widgets/statusform.h"

namespace velmar {

using namespace Qt::StringLiterals;

TPriceExportCommand::TPriceExportCommand(TDbSession& session, QWidget* window)
    : QObject(window), session_(session), window_(window)
{
    // The defaults open the provider picker on the session's connection and a save dialog;
    // assigning other callables skips both dialogs.
    AskChoice = [this]() -> std::optional<TExportChoice> {
        TfrmSelectProvider picker(session_.Connection(), session_.IM_Base, window_);
        return picker.Pick();
    };
    AskPath = [this] {
        return ChooseFileToSave(window_, u"Сохранить файл в ..."_s, QString(),
                                u"Текстовые файлы (*.txt *.csv);;Все файлы (*)"_s);
    };
    connect(&job_, &TPriceExportJob::Progress, this, &TPriceExportCommand::ShowProgress);
    connect(&job_, &TPriceExportJob::Finished, this, &TPriceExportCommand::Finish);
}

TPriceExportCommand::~TPriceExportCommand()
{
    delete status_;
}

void TPriceExportCommand::Execute()
{
    if (job_.IsRunning())
        return;
    // A cancelled picker or an empty path ends the command before any statement is built or window
    // shown.
    const std::optional<TExportChoice> choice = AskChoice();
    if (!choice)
        return;
    const QString path = AskPath();
    if (path.isEmpty())
        return;
    QString sql;
    try {
        sql = PrepareExportStatement(*choice, session_.IM_Base);
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
        return;
    }
    // The status window is created on the first export and reused by later ones.
    if (!status_)
        status_ = new TfrmStatus(window_);
    status_->SetText(u"Экспорт строки 0 ..."_s);
    status_->ShowNow();
    // The job gets the connection string, not the session's connection.
    job_.Start(session_.DBConnectionString, sql, path);
}

void TPriceExportCommand::ShowProgress(qint64 rows)
{
    if (status_)
        status_->SetText(u"Экспорт строки "_s + QString::number(rows) + u" ..."_s);
}

void TPriceExportCommand::Finish(bool empty, qint64 rows, const QString& error)
{
    if (status_)
        status_->hide();
    // An error text wins over the empty flag; only with neither is the row count reported.
    if (!error.isEmpty())
        ShowErrorBox(u"Ошибка! "_s, error);
    else if (empty)
        OperatorPrompts().MessageBox(u"Пустой набор данных."_s, u"Velmar"_s, mb::Ok | mb::IconInformation, 0);
    else
        OperatorPrompts().MessageBox(u"Экспорт успешно завершен! (Записей - "_s + QString::number(rows) + u")"_s,
                                     u"Velmar"_s, mb::Ok | mb::IconInformation, 0);
    Q_EMIT Ended();
}

}  // namespace velmar
