#pragma once

#include "catalogue/producer.h"

#include <QList>

namespace velmar {

class TDbConnection;

// What the merge choice offers: the producers that may go (superfluous) and those they
// may go into (targets), each list in the order of the producers' names.
struct TMergeLists {
    bool LoadMode = false;  // only the producers a load has just created may go
    QList<TProducer> Lishnie;
    QList<TProducer> Skemslit;
    int Preselected = -1;  // index into Lishnie of the producer to select, -1 for none
};

// Reads the producers into lists (the placeholder producer 1 never takes part). In load
// mode only producers marked new may go. preselected: a prd_id to select among those
// that may go, -1 for none. True when there is something to merge; never with the
// setting DetaliUpdateMode 1.
bool FillMergeLists(TDbConnection& connection, bool loadMode, int preselected, TMergeLists& lists);

}  // namespace velmar
