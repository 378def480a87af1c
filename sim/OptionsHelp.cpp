#include "sim/OptionTable.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

// Descriptions start in this column; a longer name puts its description on the next line.
constexpr std::size_t kDescriptionColumn = 27;

class CHelpFormat : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::ostringstream out;
        out << "Usage: " << app->get_name() << " [OPTIONS]\n" << app->get_description() << "\n";
        for (const CLI::App* group : app->get_subcommands([](const CLI::App*) { return true; })) {
            out << "\n" << group->get_group() << "\n";
            for (const CLI::Option* option : group->get_options()) {
                const std::string value = option->get_type_name();
                CLI::detail::format_help(out, option->get_name() + (value.empty() ? "" : " " + value),
                                         option->get_description(), kDescriptionColumn);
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
