// What the program decides about portable mode before any window exists: the
// folder it would use, whether that folder may hold a portable copy's notes,
// settings and updates.
#pragma once

#include <string>

// The program file as started: argv[0] when it names a path (a link named
// "...-portable" counts by its own name), otherwise /proc/self/exe.
std::string FindStartedProgramPath(const char* argv0);

// -p/--portable among the arguments, or a program file named "...-portable".
bool IsPortableStart(int argc, char** argv, const std::string& programPath);

// Why the folder cannot be a portable copy's home, empty when it can: a system
// install (updated by the package manager) or a folder the user cannot write.
std::string PortableFolderRefusal(const std::string& programFolder);

struct PortableStartCheck
{
    bool portable = false;
    std::string programFolder; // with a trailing slash
    std::string refusal;       // the message when portable mode is refused
};

PortableStartCheck CheckPortableStart(int argc, char** argv);
