// Entry point. Until the main window arrives, the program prepares its data
// folder and note database and reports where they are.
#include "Core/MyDataProvider.h"
#include "Core/SqlCipherDatabase.h"

#include <clocale>
#include <cstdio>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

// Exit status 0 means that the database opened; a failed toolkit start, engine check or open gives
// 1.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Shuts wxWidgets down when main returns, by whichever path. It is declared before the store
    // and the strings, so they are destroyed first.
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    try
    {
        // Runs before any folder or file is created, so a failed check leaves the disk untouched.
        CheckSqlCipherEngine();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    wxString dataHome;
    // A relative XDG_DATA_HOME is ignored like an unset one; otherwise the folder would depend on
    // the working directory.
    if (!wxGetEnv("XDG_DATA_HOME", &dataHome) || !wxIsAbsolutePath(dataHome))
        dataHome = wxGetHomeDir() + "/.local/share";
    const wxString dataDir = dataHome + "/Quillmark";
    // Creates missing parents too and accepts a folder that exists; mode 0700 keeps new folders to
    // this user.
    wxFileName::Mkdir(dataDir, 0700, wxPATH_MKDIR_FULL);
    const wxString dbPath = dataDir + "/notes2.db";
    MyDataProvider store;
    const int rc = store.OpenDatabase(dbPath, wxEmptyString, true, true);
    if (rc != OpenConnectionOk)
    {
        std::fprintf(stderr, "Could not open %s (result %d)\n", static_cast<const char*>(dbPath.utf8_str()),
                     rc);
        return 1;
    }
    std::printf("Quillmark note database ready: %s\n", static_cast<const char*>(dbPath.utf8_str()));
    std::printf("The main window arrives with the application start-up work.\n");
    return 0;
}
