// Builds the card the options name, with its data.
#pragma once

#include "Faults.h"
#include "Options.h"
#include "SimCard.h"

#include <memory>

std::unique_ptr<CSimCard> MakeCard(const VOptions& options, CFaults* faults, std::string* error);
