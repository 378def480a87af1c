// A read's settings as one value. The dialog builds it from its controls
// and config.ini, the command line from its options; the worker copies it
// when it starts and reads nothing else of the front end's for its run.
#pragma once

#include <string>

// Document verification after each passport read; off unless enabled.
struct ReadVerifySettings {
    bool enable = false;
    std::string cscaPath;      // certificate file, folder or master list; "" for none
    std::string eacDir;        // the terminal's EAC folder (terminal authentication); "" for none
    bool toLogPane = true;     // the dialog logs the lines; the command line prints them at its end
};

struct ReadRequest {
    // The text as typed or chosen: an MRZ key (24 characters), an MRZ line
    // (30 or 44) or a Card Access Number (6 digits). A start parses it; the
    // worker gets the key.
    std::string key;
    std::string access;          // auto|bac|pace; empty: [Passport] Access of config.ini, each cycle
    std::string readSize;        // auto|N; empty: [Passport] ReadSize of config.ini, each cycle
    bool continuous = false;     // cycles until stopped; else one cycle that reached a card
    int cycles = 0;              // a continuous run stops after this many cycles; 0: no bound
    double waitSeconds = 0;      // the run stops when no card came within this time; 0: no bound
    bool timingLines = false;    // a timing line after each step and each cycle
    ReadVerifySettings verify;
};

