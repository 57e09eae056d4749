/*
 * Describes the command-line switches in one table and answers the information switches from plain
 * argc and argv, before the toolkit is needed. The usage text is generated from the table, so a
 * new switch appears there by itself unless it is marked internal. AnswerInformationSwitches
 * compares its own literals, so renaming help or version means changing both places.
 */
#include "app/CommandLineOptions.h"

#include "common/ProgramVersion.h"

#include <cstring>
#include <wx/intl.h>

const std::vector<CommandLineSwitch>& GetCommandLineSwitches()
{
    // wxTRANSLATE only marks the texts for extraction; they stay English until a caller translates
    // them.
    static const std::vector<CommandLineSwitch> switches = {
        {"h", "help", wxTRANSLATE("Show this message"), false},
        {"", "version", wxTRANSLATE("Show the program's version"), false},
        {"p", "portable",
         wxTRANSLATE("Portable mode: Use data are located in current folder (notes2.db, quillmark3.cfg, "
                     "insert.cfg)"),
         false},
        {"v", "verbose",
         wxTRANSLATE("Verbose mode, use it when you want to get more information about programm error"),
         false},
        {"", "restart", wxTRANSLATE("Restart Quillmark, for internal using"), true},
        {"", "resume-quick-start", wxTRANSLATE("Continue the Quick Start wizard after an internal restart"),
         true},
    };
    return switches;
}

std::string FormatCommandLineUsage(const std::string& programName)
{
    std::string text = "Usage: " + programName + " [options]\n\nOptions:\n";
    for (const CommandLineSwitch& s : GetCommandLineSwitches())
    {
        if (s.internal)
            continue;
        std::string names = *s.shortName ? std::string("  -") + s.shortName + ", --" + s.longName
                                         : std::string("      --") + s.longName;
        // Descriptions start at column 22: "  -h, --help" has 12 characters and gets 10 spaces.
        // Names of 22 or more get two spaces, so they never run into the description.
        if (names.size() < 22)
            names.resize(22, ' ');
        else
            names += "  ";
        text += names + s.description + "\n";
    }
    return text;
}

std::optional<int> AnswerInformationSwitches(int argc, char** argv, std::FILE* out)
{
    // Starts after the program name. The first information switch decides, and other arguments are
    // neither checked nor reported here.
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
        {
            // Shows the name without its folder: "/usr/bin/quillmark" becomes "quillmark". A
            // missing argv[0] falls back to a fixed name.
            const char* slash = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
            const std::string name = slash ? slash + 1 : (argc > 0 && argv[0] ? argv[0] : "quillmark");
            std::fputs(FormatCommandLineUsage(name).c_str(), out);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0)
        {
            std::fprintf(out, "Quillmark %s\n", kQuillmarkVersion);
            return 0;
        }
    }
    return std::nullopt;
}
