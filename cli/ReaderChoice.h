// Which reader a command uses: --reader takes the exact name, the index
// that `readers` prints, or a part of a name that only one reader has.
// Without it the alphabetically first reader is used, as in the dialog.
#pragma once

#include "cli/CliError.h"

#include <PCSC/winscard.h>

#include <optional>
#include <string>
#include <vector>

class CMemoryView;

struct ReaderEntry {
    std::string name;
    bool cardPresent = false;
};

// The readers in the dialog's (sorted) order with their card presence.
// SCARD_S_SUCCESS, or the code that kept the service or the list away
// (SCARD_E_NO_READERS_AVAILABLE for none).
LONG ListReadersWithCards(std::vector<ReaderEntry>* readers);

// The index into names that the argument chooses, or the usage error
// naming what it matched (nothing, or several readers).
std::optional<std::size_t> MatchReader(const std::vector<std::string>& names, const std::string& argument,
                                       CliError* error);

// Establishes the PC/SC context of the view and chooses the reader. Logs
// nothing. On failure *error says why: the service, no reader, or the
// --reader argument; *chosen gets the reader's full name.
bool CliChooseReader(CMemoryView& view, const std::string& argument, std::string* chosen, CliError* error);
