#pragma once

#include <functional>

namespace velmar {

class TDbSession;

// Keeps the session's connection alive while the program is idle and notices when it is
// gone. The main window calls Idle from its idle hook and registers what a loss closes;
// long operations switch the probe off while a worker uses the connection.
class TKeepAlive {
public:
    explicit TKeepAlive(TDbSession& session) : session_(session) {}

    bool Enabled = true;           // the idle handler may probe the connection
    bool ReconnectOffered = true;  // a loss asks the operator whether to reconnect
    bool ConnectionLost = false;   // a probe failed: no probes until the session opens again

    // What a loss closes, and the reconnect question; each may be left unset.
    std::function<void()> CloseDataSets;
    std::function<void()> CloseForms;
    std::function<void()> OfferReconnect;

    // Sends "SELECT 1" on an open connection; true when it was sent and answered (the idle
    // handling is done). A failed probe marks the connection lost, closes the data sets,
    // the connection and the other forms, and offers the reconnect.
    bool Idle();

private:
    TDbSession& session_;
};

}  // namespace velmar
