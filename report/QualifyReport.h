// The qualification report in its three forms: report.html (one file, the
// plots inline as SVG, nothing fetched), report.json (schema
// report/qualify-report.schema.json) and CSV files of the raw samples. The
// command line writes them; the dialog could show the same HTML.
#pragma once

#include "qualify/QualifyResult.h"
#include "report/ReportPlots.h"

#include <string>
#include <vector>

struct ReportFiles {
    std::string html = "report.html";
    std::string json = "report.json";
    std::string exchanges = "exchanges.csv";
    std::string cycles = "cycles.csv";
    std::string presence = "presence.csv";
    std::string readsLog = "reads.log";
};

// The JSON text of the report (UTF-8; invalid bytes in card or reader texts
// become U+FFFD).
std::string ReportJson(const QualifyResult& result, int exitStatus, const std::string& tool);
std::string ExchangesCsv(const QualifyResult& result);
std::string CyclesCsv(const QualifyResult& result);
std::string PresenceCsv(const QualifyResult& result);
// The HTML page with the plots given; plotError, when not empty, says on the
// page why they are missing.
std::string ReportHtml(const QualifyResult& result, int exitStatus, const std::string& tool, const QualifyPlots& plots,
                       const std::string& plotError = "");

// Writes every file into dir (made when missing), the plots drawn by the
// plot module. False with the reason when a file cannot be written; a plot
// module that cannot be loaded leaves the page without plots and its reason
// in *plotError.
bool WriteReport(const std::string& dir, const QualifyResult& result, int exitStatus, const std::string& tool,
                 const std::vector<std::string>& readsLog, std::string* error, std::string* plotError);
