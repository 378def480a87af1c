#include "cli/HelpAll.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

// Each command is a heading line ending in ':', its description indented
// below it, then a blank line and its arguments and options: the form
// help2man turns into a subsection with the options as a list.
class CHelpAllFormat final : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode != CLI::AppFormatMode::All)
            return CLI::Formatter::make_help(app, name, mode);
        std::ostringstream out;
        out << CLI::Formatter::make_help(app, name, CLI::AppFormatMode::Normal);
        for (const CLI::App* command : app->get_subcommands({}))
            AppendCommand(out, command, app->get_name());
        return out.str();
    }

private:
    // A command with commands of its own is documented through them.
    void AppendCommand(std::ostream& out, const CLI::App* command, const std::string& parent) const
    {
        const std::string path = parent + " " + command->get_name();
        const auto children = command->get_subcommands({});
        if (!children.empty()) {
            for (const CLI::App* child : children)
                AppendCommand(out, child, path);
            return;
        }
        const auto positionals = command->get_options([](const CLI::Option* o) { return o->get_positional(); });
        const auto options = command->get_options(
            [command](const CLI::Option* o) { return o->nonpositional() && o != command->get_help_ptr(); });
        out << path << (options.empty() ? "" : " [OPTIONS]");
        for (const CLI::Option* positional : positionals)
            out << " " << positional->get_name(true, false);
        out << ":\n  " << command->get_description() << "\n";
        if (!positionals.empty() || !options.empty())
            out << "\n";
        for (const CLI::Option* positional : positionals)
            AppendOption(out, positional, true);
        for (const CLI::Option* option : options)
            AppendOption(out, option, false);
        out << "\n";
    }

    // As CLI11 prints an option, but with two blanks at least between the
    // name and the description (help2man's mark of where the name ends).
    void AppendOption(std::ostream& out, const CLI::Option* option, bool positional) const
    {
        const std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string indent(column_width_, ' ');
        out << name;
        if (name.size() + 2 > column_width_)
            out << "\n" << indent;
        else
            out << std::string(column_width_ - name.size(), ' ');
        for (const char c : make_option_desc(option))
            out << c << (c == '\n' ? indent : "");
        out << "\n";
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpAllFormat()
{
    return std::make_shared<CHelpAllFormat>();
}
