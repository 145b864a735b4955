#include "interrupt.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace tool {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Set by the handler, read by every thread of the program (a backup copies
// on a thread of its own); lock-free, so that a handler may set it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction g_before[3];

void note(int signal) { g_signal = signal; }

}  // namespace

CatchInterrupts::CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // A signal the program was started ignoring (nohup) stays ignored.
    for (int i = 0; i < 3; ++i) {
        sigaction(SIGNALS[i], nullptr, &g_before[i]);
        if (g_before[i].sa_handler != SIG_IGN) sigaction(SIGNALS[i], &action, nullptr);
    }
}

CatchInterrupts::~CatchInterrupts() {
    for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &g_before[i], nullptr);
}

bool interrupted() { return g_signal != 0; }

void end_if_interrupted() {
    if (!g_signal) return;
    const int signal = g_signal;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace tool
