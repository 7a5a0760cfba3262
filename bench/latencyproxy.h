#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmar::bench {

// A TCP proxy on 127.0.0.1 that holds every chunk of bytes for a fixed delay in each
// direction before passing it on, as a server on another machine would answer: the
// bandwidth stays the loopback's, only the latency grows. Connections are served until the
// proxy is destroyed.
class TLatencyProxy {
public:
    TLatencyProxy(const std::string& host, int port, std::chrono::microseconds delay);
    ~TLatencyProxy();
    TLatencyProxy(const TLatencyProxy&) = delete;
    TLatencyProxy& operator=(const TLatencyProxy&) = delete;

    int port() const { return port_; }

private:
    void Accept();
    void Pump(int from, int to);

    std::string host_;
    int targetPort_ = 0;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::vector<int> sockets_;
};

}  // namespace velmar::bench
