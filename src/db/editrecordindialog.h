#pragma once

#include <QString>

#include <functional>

namespace velmar {

class TDataSet;
class TDbConnection;

// The text shown when a record dialog's row cannot be saved. A lock-wait time-out means an
// earlier action is still being rolled back on the server: the operator is told to wait.
QString RecordSaveFailureText(const QString& errorPrefix, const QString& message);

// Runs a record dialog on the set's current row, which the caller has appended or put into
// edit. On OK the row is posted, the caller's further steps run (the customer record of a
// provider, the price list of a web file) and the work is committed, all in one transaction:
// a failure rolls every step back, shows the common error box and drops the row's changes.
// runDialog returns true for OK. Returns true when the row was saved.
bool EditRecordInDialog(TDataSet& set, TDbConnection& connection, const QString& errorPrefix,
                        const std::function<bool()>& runDialog, const std::function<void()>& afterPost = {});

}  // namespace velmar
