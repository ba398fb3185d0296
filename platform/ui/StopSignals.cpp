#include "platform/ui/StopSignals.h"

#include "platform/ui/Form.h"
#include "platform/ui/Guarded.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};

int signalPipe[2] = {-1, -1};
std::function<void(int)> stopHandler;
// Whether the program watches now: otherwise a signal has its default action.
volatile sig_atomic_t watching = 0;

void OnSignal(int sig) {
    if (!watching) {
        // Ends the process once this handler returns (the signal is blocked in it).
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a signal the loop has not read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void ReadSignals() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = bytes[i];
            if (stopHandler)
                Guarded([sig] { stopHandler(sig); });
            else
                EndBySignal(sig);
        }
    }
}

} // namespace

void WatchStopSignals(std::function<void(int signal)> onSignal) {
    stopHandler = std::move(onSignal);
    watching = stopHandler ? 1 : 0;
    if (signalPipe[0] >= 0) return;
    EnsureApplication();
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { ReadSignals(); });
    for (const int sig : kWatched) {
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) != 0) continue;
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
        struct sigaction now {};
        now.sa_handler = OnSignal;
        now.sa_flags = SA_RESTART;
        sigemptyset(&now.sa_mask);
        ::sigaction(sig, &now, nullptr);
    }
}

void EndBySignal(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // not reached: the default action of these signals ends the process
}

bool InNestedMessageLoop() {
    return QThread::currentThread()->loopLevel() > 1;
}

} // namespace mv
