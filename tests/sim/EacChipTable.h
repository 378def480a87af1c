// The virtual chip on the test's desk, for the interplay of our access steps
// with the chip's own code (no pcscd): a passport chip made by the card
// factory from options, as kovalen-vreader makes it, wired to a scripted card.
#pragma once

#include "tests/support/ScriptedCard.h"

#include "sim/CardFactory.h"
#include "sim/Faults.h"

#include <memory>
#include <string>

inline std::string SimData(const std::string& relative)
{
    return std::string(KOVALEN_BINARY_DIR) + "/sim/data/" + relative;
}

// The chip and what it needs alive beside it.
struct DeskChip {
    VOptions options;
    std::unique_ptr<CFaults> faults;
    std::unique_ptr<CSimCard> chip;
    std::string error;

    explicit DeskChip(VOptions o) : options(std::move(o)), faults(std::make_unique<CFaults>(options))
    {
        chip = MakeCard(options, faults.get(), &error);
        if (chip)
            chip->PowerOn();
    }
    CardFunction Card()
    {
        return [this](const Bytes& command) { return CardReply{SCARD_S_SUCCESS, chip->Process(command)}; };
    }
};

// The options of a data set under build/sim/data, with anything more.
inline VOptions DataSetOptions(const std::string& set)
{
    VOptions o;
    o.dataDir = SimData(set);
    return o;
}
