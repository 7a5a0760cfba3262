/*
 * Runs each operation in order after asking Terminated, with Stage before it and Finished after
 * it. Kind 2 goes to the merge hook; the others run through TServOp::Execute.
 */
#include "loading/servops.h"

#include "db/dbconnection.h"

#include <optional>

namespace velmar {

void TServOps::Run(TDbConnection& connection, const TServOpsHooks& hooks) const
{
    for (qsizetype i = 0; i < ops_.size(); ++i) {
        const TServOp& op = ops_[i];
        if (hooks.Terminated && hooks.Terminated())
            return;
        if (hooks.Stage)
            hooks.Stage(op);
        if (op.Kind == TServOp::MergeProducers) {
            if (hooks.MergeProducers)
                hooks.MergeProducers(connection);
        } else {
            connection.Execute(QStringLiteral("SET AUTOCOMMIT=0"));
            std::optional<TDbConnection::TImplicitCommitAllowed> asWritten;
            // The guard lives only to the end of this block, so only that step may commit. With
            // three template steps, indices 0 to 2 get it.
            if (i < templateSteps_)
                asWritten.emplace(connection);
            // whileWaiting is called every WaitStep, but the flag makes Interrupt fire at most
            // once per statement.
            bool interrupted = false;
            op.Execute(connection, hooks.WaitStep, [&] {
                if (!interrupted && hooks.Interrupt && hooks.Terminated && hooks.Terminated()) {
                    interrupted = true;
                    hooks.Interrupt();
                }
            });
        }
        if (hooks.Finished)
            hooks.Finished(op);
    }
}

}  // namespace velmar
