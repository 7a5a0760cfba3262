#pragma once

#include "viewers/priceexportjob.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace velmar {

class TDbSession;
class TfrmStatus;

// "Выгрузить...": the operator's choices, the file, then the prices streamed into it in a
// worker thread on a connection of its own while the status window counts the rows. The
// main window stays usable meanwhile; the command itself waits for the export's end.
class TPriceExportCommand : public QObject {
    Q_OBJECT
public:
    TPriceExportCommand(TDbSession& session, QWidget* window);
    ~TPriceExportCommand() override;

    // The picker and the save dialog; tests answer them.
    std::function<std::optional<TExportChoice>()> AskChoice;
    std::function<QString()> AskPath;

    void Execute();
    bool IsRunning() const { return job_.IsRunning(); }
    TPriceExportJob& Job() { return job_; }

Q_SIGNALS:
    // The export has ended (also after its message).
    void Ended();

private:
    void ShowProgress(qint64 rows);
    void Finish(bool empty, qint64 rows, const QString& error);

    TDbSession& session_;
    QPointer<QWidget> window_;
    TPriceExportJob job_;
    TfrmStatus* status_ = nullptr;
};

}  // namespace velmar
