#include "interrupt.h"

#include <signal.h>

#include <csignal>

namespace tool {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_signal = 0;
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
    std::signal(g_signal, SIG_DFL);
    std::raise(g_signal);
}

}  // namespace tool
