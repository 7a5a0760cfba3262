#include "base/terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmar {

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;

void OnSignal(int)
{
    // Only async-signal-safe work here: the loop picks the byte up. A second signal means
    // the orderly end takes too long for whoever sent it.
    if (signalsSeen != 0)
        ::_exit(1);
    signalsSeen = 1;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

TTerminationSignals::TTerminationSignals(TMode mode, QObject* parent) : QObject(parent)
{
    signalsSeen = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, mode] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        received_ = true;
        Q_EMIT Requested();
        // Sets the quit flag for good: every later event loop returns at once.
        if (mode == TMode::QuitLoop)
            QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace velmar
