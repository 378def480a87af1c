// Helpers of the end-to-end tests that read a passport with kovalen-cli
// (its path in KOVALEN_CLI_PATH): the sample data sets, the run, its output
// made constant, the commands the virtual reader logged, and a fixture with
// a scratch working directory.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The virtual reader's sample data sets the tests read.
inline const std::filesystem::path SPECIMEN = std::filesystem::path(CVirtualReader::DataDir()) / "passport";
inline const std::filesystem::path LARGE = std::filesystem::path(CVirtualReader::DataDir()) / "passport-large";
// The CAN the virtual reader's PACE chips are given.
inline const std::string CAN = "123456";

// A data set's MRZ key: its MRZ.txt without the line end.
std::string Key(const std::filesystem::path& set);

// The virtual reader's arguments for the passport card with a data set,
// then more.
std::vector<std::string> PassportCard(const std::filesystem::path& set, const std::vector<std::string>& more = {});

// kovalen-cli read on the reader, in the working directory.
ChildResult RunCli(const std::string& reader, const std::vector<std::string>& readArgs,
                       const ChildSetup& setup = {});

// The text with the ATR hex and the elapsed times made constant.
std::string Normalised(const std::string& text);

// The verification lines: from the first "hash DG" line to the "verdict:" line.
std::string VerifyLines(const std::string& out);

// The commands of an exchange log, in hex.
std::vector<std::string> Commands(const std::filesystem::path& log);
bool Has(const std::vector<std::string>& commands, const std::string& prefix);
// A command's header and length: what stays the same from run to run
// when keys and randoms change.
std::vector<std::string> Shapes(const std::vector<std::string>& commands);

// The virtual reader with its card, in a scratch working directory with a
// Logs folder.
struct ScratchReader {
    explicit ScratchReader(const std::vector<std::string>& readerArgs) : reader(readerArgs)
    {
        std::filesystem::create_directory("Logs");
    }
    CScratchDir dir;
    CVirtualReader reader;
};

// Each case in a scratch working directory with a Logs folder, the sample
// data sets made by the build.
class SampleSetE2E : public testing::Test {
protected:
    void SetUp() override;
    CScratchDir m_dir;
};
