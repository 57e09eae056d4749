// Window-free pieces of the start-up sequence: portable mode, restart
// arguments, usage statistics and the stored form of paths.
#pragma once

#include "common/ProgramVersion.h"

#include <ctime>
#include <wx/arrstr.h>
#include <wx/string.h>

class wxConfigBase;

// A program file whose name contains "-portable" or "-Portable" runs portable.
bool IsPortableProgramName(const wxString& programFileName);

wxArrayString BuildRestartArgs(const wxString& programPath, bool portable);

struct UsageStatistics
{
    long runs = 0;
    long days = 0;
    wxString query; // the usage query of the web links
};

// Counts this start in /Stat/Runs, /Stat/FirstRun and /Stat/Days and builds
// the usage query; flushes the configuration.
UsageStatistics UpdateStatistics(wxConfigBase& config, std::time_t now);
wxString BuildUsageQuery(const wxString& version, long days, long runs);

// Stored form of a path in portable mode: relative to the program folder when
// below it, otherwise unchanged.
wxString ToPortablePath(const wxString& path, const wxString& programFolder, bool portable);
// Stores the working database's path under "/Options/PortableDBPath" in
// portable mode, otherwise under "/Options/DBPath".
void StoreDatabasePath(wxConfigBase& config, const wxString& path, const wxString& programFolder,
                       bool portable);

// The folder a path names, ending with a separator.
wxString WithTrailingSeparator(const wxString& folder);
// Data folder: the program folder in portable mode, otherwise the XDG data
// home + "/Quillmark/".
wxString ChooseDataFolder(const wxString& programFolder, bool portable);
// The default "insert.cfg" shipped with the program: beside it, or for a
// system install (program in bin/) under share/quillmark/; empty when neither
// exists.
wxString FindShippedInsertConfig(const wxString& programFolder);
