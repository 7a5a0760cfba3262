/*
 * Runs the queued service steps in order, checking for termination before each step and reporting
 * its start and finish through optional hooks. MergeProducers goes to its hook; every other step
 * runs as SQL with autocommit turned off.
 */
#include "loaders/servops.h"

#include "app/dbconnection.h"

namespace velmar {

void TServOps::Run(TDbConnection& connection, const TServOpsHooks& hooks) const
{
    for (const TServOp& op : ops_) {
        if (hooks.Terminated && hooks.Terminated())
            return;
        if (hooks.Stage)
            hooks.Stage(op);
        if (op.Kind == TServOp::MergeProducers) {
            if (hooks.MergeProducers)
                hooks.MergeProducers(connection);
        } else {
            connection.Execute(QStringLiteral("SET AUTOCOMMIT=0"));
            op.Execute(connection, hooks.WaitStep);
        }
        if (hooks.Finished)
            hooks.Finished(op);
    }
}

}  // namespace velmar
