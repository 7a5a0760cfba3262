#include "db/editrecordindialog.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbconnection.h"

namespace velmar {

QString RecordSaveFailureText(const QString& errorPrefix, const QString& message)
{
    if (message.contains(QLatin1String("Lock wait timeout")))
        return QStringLiteral(
            "Внимание! Ваше предыдущее действие в программе Velmar было прервано или завершено с ошибкой. "
            "Система занята отменой данного действия и не может выполнить новое. Подождите некоторое время "
            "(зависит от объема передаваемых данных, от 15 мин до 1 часа), и попробуйте снова.");
    return errorPrefix.isEmpty() ? message : errorPrefix + QStringLiteral("\n\n") + message;
}

bool EditRecordInDialog(TDataSet& set, TDbConnection& connection, const QString& errorPrefix,
                        const std::function<bool()>& runDialog, const std::function<void()>& afterPost)
{
    if (!runDialog()) {
        set.Cancel();
        return false;
    }
    try {
        // A dialog may have left a transaction open (a list's mapping reads the file's tables).
        if (connection.InTransaction())
            connection.Commit();
        connection.BeginTransaction();
        set.Post();
        if (afterPost)
            afterPost();
        connection.Commit();
        return true;
    } catch (const std::exception& e) {
        const QString message = ErrorText(e);
        try {
            if (connection.InTransaction())
                connection.Rollback();
        } catch (const std::exception&) {
            // The connection is gone: the server has rolled back by itself.
        }
        ShowErrorBox(QStringLiteral("Ошибка! "), RecordSaveFailureText(errorPrefix, message));
        set.Cancel();
        try {
            set.Refresh();
        } catch (const std::exception&) {
            // The set is read again when the connection returns.
        }
        return false;
    }
}

}  // namespace velmar
