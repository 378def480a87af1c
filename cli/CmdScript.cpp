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

int CmdScript(CCliView&, const std::string&) { return Unavailable("script"); }
