#include "sim/OptionTable.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

// Descriptions start in this column; a name that leaves fewer than two
// blanks before it puts its description on the next line. Group headings end
// in ':'. (help2man makes the manual page from this text: the two blanks
// end an option's name, a heading with ':' becomes a subsection.)
constexpr std::size_t kDescriptionColumn = 27;

void FormatOption(std::ostream& out, const std::string& name, const std::string& description)
{
    const std::string indent(kDescriptionColumn, ' ');
    out << "  " << name;
    if (name.size() + 4 > kDescriptionColumn)
        out << "\n" << indent;
    else
        out << std::string(kDescriptionColumn - 2 - name.size(), ' ');
    for (const char c : description)
        out << c << (c == '\n' ? indent : "");
    out << "\n";
}

class CHelpFormat : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::ostringstream out;
        out << "Usage: " << app->get_name() << " [OPTIONS]\n" << app->get_description() << "\n";
        for (const CLI::App* group : app->get_subcommands([](const CLI::App*) { return true; })) {
            out << "\n" << group->get_group() << ":\n";
            for (const CLI::Option* option : group->get_options()) {
                const std::string value = option->get_type_name();
                FormatOption(out, option->get_name() + (value.empty() ? "" : " " + value), option->get_description());
            }
            if (!group->get_footer().empty())
                out << group->get_footer() << "\n";
        }
        out << "\n" << app->get_footer() << "\n";
        return out.str();
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormat() { return std::make_shared<CHelpFormat>(); }
