/*
 * Reads every producer except id 1, ordered by name. All of them become targets, and in load mode
 * only those marked new become candidates to go. The result tells whether the merge page has
 * anything to offer.
 */
#include "catalogue/mergelists.h"

#include "base/config.h"
#include "db/dbconnection.h"

namespace velmar {

bool FillMergeLists(TDbConnection& connection, bool loadMode, int preselected, TMergeLists& lists)
{
    // Resetting first means lists filled by an earlier call never leak into this one.
    lists = TMergeLists();
    lists.LoadMode = loadMode;
    TDbQuery query = connection.Query(QStringLiteral("SELECT * FROM producers WHERE prd_id <> 1 ORDER BY prd_name"));
    while (query.Next()) {
        const TProducer producer = TProducer::FromRow(query);
        lists.Skemslit.append(producer);
        if (loadMode && query.Int(QStringLiteral("isnew")) != 1)
            continue;
        // The index is taken before the append, so it points at this producer in Lishnie.
        if (preselected >= 0 && producer.prd_id == preselected)
            lists.Preselected = int(lists.Lishnie.size());
        lists.Lishnie.append(producer);
    }
    // The lists are still filled under DetaliUpdateMode 1; only the answer is false.
    if (Config().DetaliUpdateMode == 1)
        return false;
    return !lists.Skemslit.isEmpty() && !lists.Lishnie.isEmpty();
}

}  // namespace velmar
