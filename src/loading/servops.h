#pragma once

#include "loading/servop.h"

#include <QList>

#include <chrono>
#include <functional>

namespace velmar {

class TDbConnection;

// What the load supplies while its operations run. Every hook may be left empty.
struct TServOpsHooks {
    // Asked before each operation; true stops the run.
    std::function<bool()> Terminated;
    // Before each operation: its caption is the progress stage.
    std::function<void(const TServOp&)> Stage;
    // The interactive producer merge (kind 2). Without it there is nothing to merge.
    std::function<void(TDbConnection&)> MergeProducers;
    // After each operation.
    std::function<void(const TServOp&)> Finished;
    // Stops the statement that runs when Terminated turns true meanwhile (from another
    // connection: the load's own is busy).
    std::function<void()> Interrupt;
    std::chrono::milliseconds WaitStep{200};
};

// The ordered operations a loader runs after the upload.
class TServOps {
public:
    void Add(const TServOp& op) { ops_.append(op); }
    qsizetype Count() const { return ops_.size(); }
    const TServOp& Item(qsizetype i) const { return ops_[i]; }
    void Clear()
    {
        ops_.clear();
        templateSteps_ = 0;
    }
    // The first Count() operations came from the shop's post-load template: they run as
    // written, even where a statement commits the load's transaction.
    void MarkTemplateSteps() { templateSteps_ = ops_.size(); }

    // Runs the operations in order inside the load's transaction, each after
    // "SET AUTOCOMMIT=0": whatever a template step did to the session, the next operation
    // runs in a transaction. Errors propagate and stop the run.
    void Run(TDbConnection& connection, const TServOpsHooks& hooks = {}) const;

private:
    QList<TServOp> ops_;
    qsizetype templateSteps_ = 0;
};

}  // namespace velmar
