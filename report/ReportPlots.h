// The report's plots, drawn with Qt Charts and written as SVG markup to put
// inline into the HTML page. They live in a module of their own,
// kovalen-plots.so beside kovalen-cli, loaded only when a report is
// written: the other commands start without loading Qt.
#pragma once

#include "qualify/QualifyResult.h"

#include <string>
#include <utility>
#include <vector>

// Each plot's SVG markup; "" where a plot has nothing to show.
struct QualifyPlots {
    std::string shortTimes;      // exchange time against data bytes, short APDUs, one series per case
    std::string extendedTimes;   // the same for the extended lengths, refusals marked
    std::string throughput;      // bytes read per second of exchange time per speed, beside the bit rate
    std::vector<std::pair<int, std::string>> histograms;   // read-cycle times per speed, p50/p95/p99 marked
    std::string errors;          // failed cycles counted up over the soak's time
};

// The module's one entry point. Returns 0 when drawn.
extern "C" int KovalenDrawQualifyPlots(const QualifyResult* result, QualifyPlots* plots);
using DrawQualifyPlotsFunction = int (*)(const QualifyResult*, QualifyPlots*);

// Loads the module beside the running executable and draws the plots.
// False with the reason when the module cannot be loaded.
bool DrawQualifyPlots(const QualifyResult& result, QualifyPlots* plots, std::string* error);
