/*
 * Handles operator-confirmed deletions of grid rows. CascadeOf pairs a question with the SQL that
 * removes a list's loaded rows. AskQuestionAndExecute runs that SQL and then deletes the set's
 * current row, while DeleteRecordWithQuestion deletes the row alone. DeleteWithCascade offers the
 * cascade first and falls back to the single-row question. An optional status callback surrounds
 * each deletion, and AttachedPriceListRefusal builds the text that blocks deleting attached price
 * lists.
 */
#include "catalogue/recorddeletion.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbconnection.h"

#include <QRegularExpression>

namespace velmar {

namespace {

const QString DeletingText = QStringLiteral("Удаление ... Пожалуйста подождите ...");

void Show(const TDeletionStatus& status, bool shown)
{
    // An empty callback, as passed where there is no screen, is skipped.
    if (status)
        status(shown);
}

}  // namespace

TCascade CascadeOf(TCascadeKind kind, const QString& id)
{
    // The id is pasted into the statements unquoted.
    switch (kind) {
    // Four DELETE ... USING statements, joined by ';', remove the file's details, crosses,
    // replacements and provider articles through their lists.
    case TCascadeKind::DataFile:
        return {QStringLiteral("Удаление файла не приведет к удалению загруженных из него деталей, кроссов, замен и "
                               "т.д.\nНажмите ДА, для удаления всех перечисленных видов, связанных с данным файлом.\n"
                               "НЕТ - для удаления только записи о файле."),
                QStringLiteral("DELETE FROM detail USING detaillist, detail, datafile WHERE detail.detaillist_id = "
                               "detaillist.detaillist_id AND       detaillist.datafile_id = datafile.datafile_id AND "
                               "      datafile.datafile_id = ") +
                    id +
                    QStringLiteral("; DELETE FROM detail_cross USING crosslist, detail_cross, datafile WHERE       "
                                   "detail_cross.crosslist_id = crosslist.crosslist_id AND       crosslist.datafile_id "
                                   "= datafile.datafile_id AND       datafile.datafile_id = ") +
                    id +
                    QStringLiteral("; DELETE FROM detail_replace USING replacelist, detail_replace, datafile WHERE    "
                                   "    detail_replace.replacelist_id = replacelist.replacelist_id AND       "
                                   "replacelist.datafile_id = datafile.datafile_id AND       datafile.datafile_id = ") +
                    id +
                    QStringLiteral("; DELETE FROM provider_articles USING provider_article_lists, provider_articles, "
                                   "datafile WHERE        provider_articles.pra_prl_id = provider_article_lists.prl_id "
                                   "AND       provider_article_lists.datafile_id = datafile.datafile_id AND       "
                                   "datafile.datafile_id = ") +
                    id + QStringLiteral(" ")};
    case TCascadeKind::Nomenclature:
        return {QStringLiteral("Удаление данной записи не приведет к удалению загруженных из неё деталей.\nНажмите ДА, "
                               "для удаления деталей.\nНЕТ - для удаления только записи."),
                QStringLiteral("DELETE FROM detail WHERE detaillist_id = ") + id};
    case TCascadeKind::Cross:
        return {QStringLiteral("Удаление данной записи не приведет к удалению загруженных из неё кроссов.\nНажмите ДА, "
                               "для удаления кроссов.\nНЕТ - для удаления только записи."),
                QStringLiteral("DELETE FROM  detail_cross WHERE crosslist_id = ") + id};
    case TCascadeKind::Replacement:
        return {QStringLiteral("Удаление данной записи не приведет к удалению загруженных из неё замен.\nНажмите ДА, "
                               "для удаления замен.\nНЕТ - для удаления только записи."),
                QStringLiteral("DELETE FROM  detail_replace WHERE replacelist_id = ") + id};
    case TCascadeKind::Articles:
        return {QStringLiteral("Удаление данной записи не приведет к удалению загруженных из неё артикулов "
                               "поставщика.\nНажмите ДА, для удаления артикулов.\nНЕТ - для удаления только записи."),
                QStringLiteral("DELETE FROM  provider_articles WHERE pra_prl_id = ") + id};
    }
    // A value outside the enum gives an empty question and no statements.
    return {};
}

QString DeleteQuestion(const QString& tail)
{
    return QStringLiteral("Вы уверены, что хотите удалить ") + tail;
}

bool AskQuestionAndExecute(const QString& question, const QString& statements, TDataSet& set,
                           TDbConnection& connection, const TDeletionStatus& status)
{
    const int answer = OperatorPrompts().MessageBox(question, QStringLiteral("Внимание"),
                                                    mb::YesNo | mb::IconQuestion | mb::DefButton2, 0);
    if (answer != id::Yes)
        return false;
    Show(status, true);
    try {
        // Splitting on ';' turns the DataFile text into four statements, run in the order detail,
        // cross, replacement, articles; the other kinds give one statement.
        static const QRegularExpression split(QStringLiteral(";"));
        for (const QString& piece : statements.split(split)) {
            // Empty pieces, such as one left by a trailing ';', are not sent.
            if (piece.trimmed().isEmpty())
                continue;
            connection.Execute(piece);
            // The COMMIT after each piece makes every delete final before the next one starts.
            connection.Execute(QStringLiteral("COMMIT"));
        }
        // The grid's row is deleted only after every statement has run.
        set.Delete();
        Show(status, false);
    } catch (const std::exception& e) {
        Show(status, false);
        ShowErrorBox(QStringLiteral("Ошибка при удалении"), ErrorText(e));
    }
    // This returns true even after a failure, because the operator answered "Yes";
    // DeleteWithCascade therefore does not go on to ask about the record alone.
    return true;
}

void DeleteRecordWithQuestion(TDataSet& set, const QString& question, const TDeletionStatus& status)
{
    const int answer = OperatorPrompts().MessageBox(question, QStringLiteral("Удаление записи"),
                                                    mb::YesNo | mb::IconQuestion | mb::DefButton2, 0);
    if (answer != id::Yes)
        return;
    Show(status, true);
    try {
        set.Delete();
        Show(status, false);
    } catch (const std::exception& e) {
        Show(status, false);
        OperatorPrompts().MessageBox(QStringLiteral("Запись не может быть удалена!\n\n") + ErrorText(e),
                                     QStringLiteral("Предупреждение"), mb::Ok | mb::IconWarning, 0);
    }
}

void DeleteWithCascade(TCascadeKind kind, const QString& id, const QString& recordQuestion, TDataSet& set,
                       TDbConnection& connection, const TDeletionStatus& status)
{
    const TCascade cascade = CascadeOf(kind, id);
    // Answering "No" twice deletes nothing, while "No" then "Yes" removes the record and leaves
    // its loaded rows in place.
    if (!AskQuestionAndExecute(cascade.question, cascade.statements, set, connection, status))
        DeleteRecordWithQuestion(set, recordQuestion, status);
}

QString AttachedPriceListRefusal(TDbConnection& connection, const QString& condition)
{
    // condition is pasted after WHERE as SQL and may use the aliases pp, pl and p. The LEFT JOIN
    // keeps attachments whose provider row is missing.
    TDbQuery query = connection.Query(
        QStringLiteral("SELECT DISTINCT pl.name, p.short_name FROM providers_prices pp INNER JOIN pricelist pl ON "
                       "pl.pricelist_id = pp.pricelist_id LEFT JOIN provider p ON p.provider_id = pp.provider_id "
                       "WHERE ") +
        condition + QStringLiteral(" ORDER BY pl.name, p.short_name"));
    QStringList lines;
    while (query.Next())
        lines << QStringLiteral("\"") + query.Text(0).trimmed() + QStringLiteral("\" - ") + query.Text(1).trimmed();
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Прайс-лист подключен к поставщикам и не может быть удален:\n") +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nСначала удалите его из связанных прайслистов поставщиков на закладке \" Поставки \".");
}

}  // namespace velmar
