#pragma once

#include <QString>

namespace velmar {

class THttpClient;

// The HTTP proxy for one target address: no proxy is an empty host and port 0.
struct TProxyServer {
    QString host;
    int port = 0;

    bool operator==(const TProxyServer&) const = default;
};

// The proxy that the environment names for the address. "http_proxy" (else
// "HTTP_PROXY") holds one proxy address, with or without scheme and a trailing "/";
// unset or empty means no proxy. When some entry of "no_proxy" (else "NO_PROXY", comma-
// separated) occurs in the address as plain text, no proxy is used. "host:port" gives
// both (a port that is not a number gives 0), a host alone gives port 80.
TProxyServer ProxyFromEnvironment(const QString& address);

// "proxy_auth.ini" in the program's config directory: the proxy's user name on the first
// line and its password on the second.
QString ProxyAuthFilePath();

// Sets the client's proxy for the address. When a port is set, the credentials come from
// ProxyAuthFilePath(): none without the file; its first two lines when it has them; with
// fewer lines the client keeps the ones it had and false is returned (the proxy is still
// used). Otherwise returns true.
bool ConfigureProxy(THttpClient& client, const QString& address);

}  // namespace velmar
