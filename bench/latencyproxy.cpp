#include "latencyproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>

namespace velmar::bench {

namespace {

using Clock = std::chrono::steady_clock;

void NoDelay(int socket)
{
    const int on = 1;
    // Without TCP_NODELAY, Nagle's algorithm could hold small chunks back, adding latency on top
    // of delay_; a failure here is ignored.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Address(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes only a dotted IPv4 address, not a host name.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("the proxy needs an IPv4 address, not " + host);
    return address;
}

bool WriteAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a peer that has gone away return an error instead of raising SIGPIPE;
        // short writes are resumed from where they stopped.
        const ssize_t written = send(socket, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

TLatencyProxy::TLatencyProxy(const std::string& host, int port, std::chrono::microseconds delay)
    : host_(host), targetPort_(port), delay_(delay)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port, and getsockname reads it back into address for
    // port_.
    sockaddr_in address = Address("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the latency proxy cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

TLatencyProxy::~TLatencyProxy()
{
    stop_ = true;
    // The acceptor is joined before the lock is taken, because Accept locks mutex_ to add pumps;
    // after the join, the lists no longer grow.
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (int socket : sockets_)
        shutdown(socket, SHUT_RDWR);
    for (std::thread& pump : pumps_)
        pump.join();
    for (int socket : sockets_)
        close(socket);
    close(listener_);
}

void TLatencyProxy::Accept()
{
    while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = Address(host_, targetPort_);
        // If the target refuses, the client is dropped and the loop waits for the next one.
        if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        pumps_.emplace_back([this, client, server] { Pump(client, server); });
        pumps_.emplace_back([this, client, server] { Pump(server, client); });
    }
}

// Reads what from sends, stamps it with the time it may leave, and writes each chunk to
// to once its time has come; the end of from's stream is passed on the same way.
void TLatencyProxy::Pump(int from, int to)
{
    std::deque<std::pair<Clock::time_point, std::string>> held;
    std::vector<char> buffer(256 * 1024);
    bool ended = false;
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        // Chunks are stamped with now + delay_ in arrival order, so the front is always the
        // earliest due.
        while (!held.empty() && held.front().first <= now) {
            if (!WriteAll(to, held.front().second.data(), held.front().second.size()))
                return;
            held.pop_front();
        }
        if (ended && held.empty()) {
            // The end of the stream is passed on only after every held byte, so it is delayed too.
            shutdown(to, SHUT_WR);
            return;
        }
        // Wait for bytes, or until the first held chunk is due (at most 100 ms, to notice
        // the proxy's end).
        std::chrono::nanoseconds wait = std::chrono::milliseconds(100);
        if (!held.empty())
            wait = std::min(wait, std::chrono::nanoseconds(held.front().first - Clock::now()));
        if (wait.count() < 0)
            wait = std::chrono::nanoseconds(0);
        // For example, 30 ms left gives {0, 30000000}.
        const timespec timeout{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        pollfd ready{from, short(ended ? 0 : POLLIN), 0};
        if (ppoll(&ready, 1, &timeout, nullptr) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                ended = true;
            else
                held.emplace_back(Clock::now() + delay_, std::string(buffer.data(), size_t(got)));
        }
    }
}

}  // namespace velmar::bench
