#pragma once

#include "loading/newproducersmerge.h"

#include <functional>

namespace velmar {

class IMergeChooser;
class IProgressView;
class TDbConnection;

// The producer merge inside a load (the operation of kind 2), called by the load thread
// inside the load's transaction. The producers the load has just created are offered on
// the progress window's merge page; the thread waits for "Продолжить" or "Отмена" (or its
// own termination) and on "Продолжить" merges the chosen pairs in load mode. Nothing is
// offered when there is nothing to merge (never with DetaliUpdateMode 1), and nothing is
// merged when no operator can choose: without a chooser (no screen) or in an unattended
// run. A failing pair is reported in a message box and the load goes on without the
// remaining pairs.
//
// Returns false when the operator cancelled the load on the merge page: the load thread
// then terminates. Database errors outside the pairs propagate.
bool MergeNewProducers(TDbConnection& connection, IProgressView& progress, IMergeChooser* chooser,
                       bool unattended, const std::function<bool()>& terminated);

// The merge above as a load runs it: the producers are offered to chooser (none: nobody can
// choose, nothing is merged).
class TNewProducersMerge : public INewProducersMerge {
public:
    explicit TNewProducersMerge(IMergeChooser* chooser) : chooser_(chooser) {}
    bool Merge(TDbConnection& connection, IProgressView& progress, bool unattended,
               const std::function<bool()>& terminated) override
    {
        return MergeNewProducers(connection, progress, chooser_, unattended, terminated);
    }

private:
    IMergeChooser* chooser_;
};

}  // namespace velmar
