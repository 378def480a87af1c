// Builds the card the options name, with its data.
#pragma once

#include "sim/Faults.h"
#include "sim/Options.h"
#include "sim/SimCard.h"

#include <memory>

std::unique_ptr<CSimCard> MakeCard(const VOptions& options, CFaults* faults, std::string* error);
