// --help-all: the usual help, then every command under its whole name with
// its arguments and options. One text documents the whole program: the
// manual page is made from it, and the shell completion reads the commands
// and their options from it.
#pragma once

#include <memory>

namespace CLI {
class Formatter;
}

std::shared_ptr<CLI::Formatter> MakeHelpAllFormat();
