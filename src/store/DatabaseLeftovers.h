// What an interrupted whole-file operation leaves beside the working
// database: the record of a replacement in progress, written before the
// working file is closed, and the start-up cleanup that finishes or rolls
// back that replacement and removes the temporary copies of our own
// operations.
#pragma once

#include "common/FileIdentity.h"

#include <optional>
#include <vector>
#include <wx/string.h>

struct ReplacementRecord
{
    enum class State
    {
        Swapping,    // the new file may or may not have been moved in
        RollingBack, // the swap failed; the copy goes back unless the old file is in place
        Kept,        // the copy stays: it is the user's previous database
    };
    State state = State::Swapping;
    wxString copyName; // the rollback copy, a file beside the working file
    bool wasChanged = false;
    FileIdentity prior;       // the previous working file
    FileIdentity replacement; // the file moved in, or all zero
};

// The record's path: the working path with ".replacing" appended. It never
// holds a key.
wxString ReplacementRecordPath(const wxString& databasePath);
// Written through a temporary file and a rename; false when it is not on disk.
bool WriteReplacementRecord(const wxString& databasePath, const ReplacementRecord& record);
std::optional<ReplacementRecord> ReadReplacementRecord(const wxString& databasePath);
void RemoveReplacementRecord(const wxString& databasePath);

// Whether a file name beside the working file is one our operations give
// their temporary copies (and their SQLite companions).
bool IsDatabaseLeftoverName(const wxString& databaseName, const wxString& fileName);

struct LeftoverCleanup
{
    bool restored = false; // the previous database was moved back over the working file
    std::vector<wxString> removed;
    std::vector<wxString> kept; // copies of a previous database left for the user
};

// Run before the working database is opened, by the one instance that holds
// its lock. Logs what it removed and what it kept.
LeftoverCleanup CleanUpDatabaseLeftovers(const wxString& databasePath);
