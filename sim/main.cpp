// kovalen-vreader: a virtual contactless reader with a card on it, attached
// to pcscd through vpcd.
#include "sim/CardFactory.h"
#include "sim/ExchangeLog.h"
#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/Server.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>

namespace {

// Set by the signal handler and handed to the server's Run, the one thing the handler touches.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

void InstallSignals()
{
    struct sigaction action;
    // Zeroing the struct also leaves sa_flags and the signal mask empty.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;   // no SA_RESTART: waits return early
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a connection whose peer has gone then returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv)
{
    VOptions options;
    // Zero means go on; 1 ends the program with status 0, and any other value with status 2.
    const int parsed = ParseCommandLine(argc, argv, &options);
    if (parsed != 0)
        return parsed == 1 ? 0 : 2;
    CompleteDefaults(&options, argv[0]);

    CFaults faults(options);
    std::string error;
    auto card = MakeCard(options, &faults, &error);
    if (!card) {
        std::cerr << "kovalen-vreader: " << error << "\n";
        return 2;
    }
    // The card an operator puts on the reader in its place (--next-card).
    std::unique_ptr<CSimCard> next;
    if (options.hasNextCard) {
        // The second card starts from a copy of the options with just its card replaced, and
        // shares the fault object with the first.
        VOptions nextOptions = options;
        nextOptions.card = options.nextCard;
        CompleteDefaults(&nextOptions, argv[0]);
        next = MakeCard(nextOptions, &faults, &error);
        if (!next) {
            std::cerr << "kovalen-vreader: --next-card: " << error << "\n";
            return 2;
        }
    }
    CExchangeLog log(options.exchangeLog);
    if (!log.Ok()) {
        std::cerr << "kovalen-vreader: cannot open the exchange log " << options.exchangeLog << "\n";
        return 2;
    }
    InstallSignals();
    // The server gets plain pointers; the cards, faults and log are declared before it, so they
    // outlive it.
    CReaderServer server(options, card.get(), &faults, &log, next.get());
    return server.Run(g_stop);
}
