// The report's plots, drawn with Qt Charts and written as SVG markup to put
// inline into the HTML page. Each returns "" when it has nothing to show.
#pragma once

#include "qualify/QualifyResult.h"

#include <string>

// Exchange time against the data bytes an exchange carried, one series per
// case; failed exchanges marked.
std::string ExchangeTimePlot(const QualifyResult& result, bool extended);
// Bytes read per second of exchange time, per speed setting, beside the
// nominal bit rate.
std::string ThroughputPlot(const QualifyResult& result);
// The read cycles' times at one speed setting as a histogram, p50, p95 and
// p99 marked.
std::string CycleHistogramPlot(const QualifyResult& result, int kbps);
// Failed cycles counted up over the soak's time, one line per speed.
std::string ErrorsOverTimePlot(const QualifyResult& result);
