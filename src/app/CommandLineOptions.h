// The program's command-line switches, shared by the application's parser and the information
// switches (--help, --version) answered before any display is opened.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct CommandLineSwitch
{
    const char* shortName; // empty when there is none
    const char* longName;
    const char* description; // English; marked for translation
    bool internal;           // used by the program itself, not listed in the usage
};

const std::vector<CommandLineSwitch>& GetCommandLineSwitches();

// The usage text for --help (English: no catalogue is loaded yet).
std::string FormatCommandLineUsage(const std::string& programName);

// When the arguments ask for --help/-h or --version, prints the answer to out and returns the exit
// status; nothing otherwise.
std::optional<int> AnswerInformationSwitches(int argc, char** argv, std::FILE* out);
