#include "db/keepalive.h"

#include "db/dbsession.h"

namespace velmar {

bool TKeepAlive::Idle()
{
    if (!Enabled || ConnectionLost)
        return false;
    TDbConnection& connection = session_.Connection();
    // A worker's statements keep it alive meanwhile.
    if (!connection.IsOpen() || connection.HeldByAnotherThread())
        return false;
    try {
        connection.QueryValue(QStringLiteral("SELECT 1"));
        return true;
    } catch (const std::exception&) {
        // Marked first: the reconnect question runs an event loop that comes back here.
        ConnectionLost = true;
        if (CloseDataSets)
            CloseDataSets();
        session_.CloseConnection();
        if (CloseForms)
            CloseForms();
        if (ReconnectOffered && OfferReconnect)
            OfferReconnect();
        return false;
    }
}

}  // namespace velmar
