#pragma once

#include <functional>

namespace velmar {

class IProgressView;
class TDbConnection;

// The producer merge that a load runs inside its transaction after its steps have added
// producers. The producers' module implements it; a load without one merges nothing, so the
// loading engine names no producer class.
class INewProducersMerge {
public:
    virtual ~INewProducersMerge() = default;
    // false when the operator cancelled the load on the merge page: the load then ends.
    virtual bool Merge(TDbConnection& connection, IProgressView& progress, bool unattended,
                       const std::function<bool()>& terminated) = 0;
};

}  // namespace velmar
