/*
 * Writes a qualify run to a folder as a log, JSON, CSV tables and an HTML page. The plots are
 * drawn first because the page embeds them. The files are then written in a fixed chain that stops
 * at the first failure, leaving the earlier files in place and the reason in the error text.
 */
#include "report/QualifyReport.h"

#include <filesystem>
#include <fstream>

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, so a failure while flushing the last bytes is noticed as well.
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Called while the reads log is still empty. Rewriting the file keeps its permissions, so the text
// goes into a file that is already restricted.
bool OwnerOnly(const std::filesystem::path& path, std::string* error)
{
    std::error_code code;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, code);
    if (code)
        *error = "cannot restrict " + path.string() + ": " + code.message();
    return !code;
}

} // namespace

bool WriteReport(const std::string& dir, const QualifyResult& result, int exitStatus, const std::string& tool,
                 const std::vector<std::string>& readsLog, std::string* error, std::string* plotError)
{
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code) {
        *error = "cannot make the folder " + dir + ": " + code.message();
        return false;
    }
    const std::filesystem::path base(dir);
    const ReportFiles files;
    std::string reads;
    for (const std::string& line : readsLog)
        reads += line;
    QualifyPlots plots;
    plotError->clear();
    // Missing plots do not fail the report: the page gets empty plots together with the reason.
    if (!DrawQualifyPlots(result, &plots, plotError))
        plots = QualifyPlots();
    // The reads' log lines may hold what a document says: the owner's only,
    // as the read's own log files are.
    return WriteFile(base / files.readsLog, "", error) && OwnerOnly(base / files.readsLog, error) &&
           WriteFile(base / files.readsLog, reads, error) &&
           WriteFile(base / files.json, ReportJson(result, exitStatus, tool), error) &&
           WriteFile(base / files.exchanges, ExchangesCsv(result), error) &&
           WriteFile(base / files.cycles, CyclesCsv(result), error) &&
           WriteFile(base / files.presence, PresenceCsv(result), error) &&
           WriteFile(base / files.html, ReportHtml(result, exitStatus, tool, plots, *plotError), error);
}
