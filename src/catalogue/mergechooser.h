#pragma once

#include "catalogue/mergelists.h"
#include "catalogue/pairofproducers.h"

namespace velmar {

// Where the operator chooses the pairs to merge: the merge frame of the desktop program.
// A load calls it from its worker thread; an implementation with widgets hands the calls
// to the main thread and returns when they are done.
class IMergeChooser {
public:
    virtual ~IMergeChooser() = default;

    // Shows the lists; the pairs chosen before are dropped.
    virtual void Offer(const TMergeLists& lists) = 0;
    // Copies of the chosen pairs, in the order they were chosen.
    virtual TPairOfProducersList GetMergePairs() = 0;
};

}  // namespace velmar
