/*
 * Computes the start-up decisions that need no window: portable mode, restart arguments, usage
 * counts, and where data and shipped files lie. The path functions only build or test strings,
 * apart from reading the environment and checking whether a file exists. UpdateStatistics and
 * StoreDatabasePath change the configuration passed in, but only the former flushes it.
 */
#include "app/AppStartup.h"

#include "app/ConfigFile.h"

#include <sys/utsname.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/utils.h>

bool IsPortableProgramName(const wxString& programFileName)
{
    // Just these two spellings count; "-PORTABLE" does not.
    return programFileName.Contains("-portable") || programFileName.Contains("-Portable");
}

wxArrayString BuildRestartArgs(const wxString& programPath, bool portable)
{
    wxArrayString args;
    // The program path comes first because it serves as argv[0] of the new process.
    args.Add(programPath);
    args.Add("--restart");
    if (portable)
        args.Add("--portable");
    return args;
}

wxString BuildUsageQuery(const wxString& version, long days, long runs)
{
    int major = 0, minor = 0;
    struct utsname info
    {
    };
    // Reads the leading two numbers of the kernel release: "6.8.0-generic" gives 6 and 8, thus
    // "os=l6.8". If uname fails, both stay 0.
    if (::uname(&info) == 0)
        std::sscanf(info.release, "%d.%d", &major, &minor);
    wxString query = wxString::Format("utm_nooverride=1&ver=%s&days=%i&runs=%i&os=%s%i.%i", version,
                                      static_cast<int>(days), static_cast<int>(runs), "l", major, minor);
    query += "&ar=x64";
    query.Replace(" ", "_");
    return query;
}

UsageStatistics UpdateStatistics(wxConfigBase& config, std::time_t now)
{
    UsageStatistics stats;
    stats.runs = config.ReadLong("/Stat/Runs", 0) + 1;
    config.Write("/Stat/Runs", stats.runs);
    const wxLongLong_t firstRun = config.ReadLongLong("/Stat/FirstRun", 0);
    // 0 stands for a missing entry, so the first start records its time and counts as day 1.
    if (firstRun == 0)
    {
        config.Write("/Stat/FirstRun", static_cast<wxLongLong_t>(now));
        stats.days = 1;
    }
    else
    {
        // Whole days are counted from the first start, not from midnight: 1500 minutes later, 1500
        // / 1440 is 1, so this is day 2.
        const wxLongLong_t minutes = (static_cast<wxLongLong_t>(now) - firstRun) / 60;
        stats.days = static_cast<long>(minutes / 1440) + 1;
    }
    config.Write("/Stat/Days", stats.days);
    stats.query = BuildUsageQuery(kQuillmarkVersion, stats.days, stats.runs);
    FlushConfig(&config);
    return stats;
}

wxString ToPortablePath(const wxString& path, const wxString& programFolder, bool portable)
{
    // programFolder must end with a separator. With "/opt/q/", "/opt/q/notes2.db" becomes
    // "notes2.db"; with "/opt/q", the unrelated "/opt/q2/notes2.db" would match too and become
    // "2/notes2.db".
    if (!portable || programFolder.empty() || path.length() < programFolder.length())
        return path;
    // Paths are case-sensitive here: only an exact prefix counts.
    if (path.compare(0, programFolder.length(), programFolder) != 0)
        return path;
    return path.substr(programFolder.length());
}

void StoreDatabasePath(wxConfigBase& config, const wxString& path, const wxString& programFolder,
                       bool portable)
{
    config.Write(portable ? "/Options/PortableDBPath" : "/Options/DBPath",
                 ToPortablePath(path, programFolder, portable));
}

wxString WithTrailingSeparator(const wxString& folder)
{
    // An empty folder stays empty, since adding a separator would turn it into the root folder.
    if (folder.empty() || folder.Last() == '/')
        return folder;
    return folder + "/";
}

wxString FindShippedInsertConfig(const wxString& programFolder)
{
    const wxString folder = WithTrailingSeparator(programFolder);
    // The copy beside the program wins. For a program in "/usr/bin/", the second candidate
    // resolves to "/usr/share/quillmark/insert.cfg".
    for (const wxString& candidate : {folder + "insert.cfg", folder + "../share/quillmark/insert.cfg"})
        if (wxFileName::FileExists(candidate))
            return candidate;
    return wxString();
}

wxString ChooseDataFolder(const wxString& programFolder, bool portable)
{
    if (portable)
        return WithTrailingSeparator(programFolder);
    wxString dataHome;
    // A relative value is ignored, so the data folder never depends on the working directory.
    if (!wxGetEnv("XDG_DATA_HOME", &dataHome) || !wxIsAbsolutePath(dataHome))
        dataHome = wxGetHomeDir() + "/.local/share";
    return WithTrailingSeparator(dataHome) + "Quillmark/";
}
