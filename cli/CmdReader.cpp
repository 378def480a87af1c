// Placeholder until the command is built.
#include "CliView.h"
#include "Commands.h"

#include <cstdio>

namespace {
int Unavailable(const char* command)
{
    std::fprintf(stderr, "kovalen-cli: %s is not available yet\n", command);
    return 2;
}
} // namespace

int CmdReaders(CCliView&) { return Unavailable("readers"); }
bool CliSelectReader(CCliView&, const std::string&) { return false; }
int CmdInfo(CCliView&) { return Unavailable("info"); }
int CmdParamsRead(CCliView&) { return Unavailable("params"); }
int CmdParamsWrite(CCliView&, const std::vector<std::string>&) { return Unavailable("params"); }
int CmdRfRead(CCliView&) { return Unavailable("rf"); }
int CmdRfWrite(CCliView&, const std::vector<std::string>&) { return Unavailable("rf"); }
