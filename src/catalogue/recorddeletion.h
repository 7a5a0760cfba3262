#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmar {

class TDataSet;
class TDbConnection;

// Shows or hides the window that says a deletion is running (none without a screen).
using TDeletionStatus = std::function<void(bool shown)>;

// The lists whose loaded rows can go with them.
enum class TCascadeKind { DataFile, Nomenclature, Cross, Replacement, Articles };

// What the operator is asked before the loaded rows of a data file or list are deleted,
// and the statements that delete them (the id is the row's key).
struct TCascade {
    QString question;
    QString statements;
};
TCascade CascadeOf(TCascadeKind kind, const QString& id);

// The question before a record is deleted: the common beginning and the grid's own tail.
QString DeleteQuestion(const QString& tail);

// Asks the cascade question ("Нет" the default). On "Да" runs the statements one by one,
// each committed, then deletes the set's current row; a failure is shown as the common
// error box and what ran before it stays. False when the operator said "Нет".
bool AskQuestionAndExecute(const QString& question, const QString& statements, TDataSet& set,
                           TDbConnection& connection, const TDeletionStatus& status = {});

// Asks, then deletes the set's current row alone; a refusal of the server is shown as a
// warning and the row stays.
void DeleteRecordWithQuestion(TDataSet& set, const QString& question, const TDeletionStatus& status = {});

// A cascade, and when the operator declines it, the question about the record alone.
void DeleteWithCascade(TCascadeKind kind, const QString& id, const QString& recordQuestion, TDataSet& set,
                       TDbConnection& connection, const TDeletionStatus& status = {});

// Why the price lists that match the condition on pricelist (alias pl) cannot be deleted:
// they are attached to providers, whose attachments would be left pointing at nothing.
// Empty when none is attached.
QString AttachedPriceListRefusal(TDbConnection& connection, const QString& condition);

}  // namespace velmar
