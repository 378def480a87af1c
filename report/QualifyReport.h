// The qualification report in its three forms: report.html (one file, the
// plots inline as SVG, nothing fetched), report.json (schema
// report/qualify-report.schema.json) and CSV files of the raw samples. The
// command line writes them; the dialog could show the same HTML.
#pragma once

#include "qualify/QualifyResult.h"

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
// The HTML page; its plots are drawn with Qt Charts (a QApplication on the
// offscreen platform is made when none exists, so no display is needed).
std::string ReportHtml(const QualifyResult& result, int exitStatus, const std::string& tool);

// Writes every file into dir (made when missing). False with the reason.
bool WriteReport(const std::string& dir, const QualifyResult& result, int exitStatus, const std::string& tool,
                 const std::vector<std::string>& readsLog, std::string* error);
