// What an interrupted whole-file operation leaves beside the working
// database: the record of a replacement in progress, written before the
// working file is closed, and the start-up cleanup that finishes or rolls
// back that replacement. Temporary files themselves are removed through
// their journal (TemporaryFiles); nothing is ever removed for its name alone.
#pragma once

#include "common/FileIdentity.h"

#include <optional>
#include <vector>
#include <wx/string.h>

class DatabaseLock;

struct ReplacementRecord
{
    enum class State
    {
        Swapping,    // the new file may or may not have been moved in
        RollingBack, // the swap failed; the copy goes back unless the old file is in place
    };
    State state = State::Swapping;
    wxString copyName; // the rollback copy, a temporary file beside the working file
    bool wasChanged = false;
    FileIdentity prior;       // the previous working file
    FileIdentity replacement; // the file moved in, or all zero
    FileIdentity copy;        // the rollback copy as it was made
    bool told = false;        // the user was told where the copy is: it never goes without a question
};

// The record's path: the working path with ".replacing" appended. It never
// holds a key.
wxString ReplacementRecordPath(const wxString& databasePath);
// Whether anything (a file, a folder, a link) is at the record's path.
bool HasReplacementRecord(const wxString& databasePath);
// Written through a temporary file and a rename; false when it is not on disk.
bool WriteReplacementRecord(const wxString& databasePath, const ReplacementRecord& record);
std::optional<ReplacementRecord> ReadReplacementRecord(const wxString& databasePath);
void RemoveReplacementRecord(const wxString& databasePath);

// The rollback copy stays: it is the user's previous database. It is listed
// for the question at the next start (TemporaryFiles::ListKeptCopies) and
// nothing removes it unless the user says so.
void KeepPreviousDatabase(const wxString& databasePath, const wxString& copyPath);

struct LeftoverCleanup
{
    bool restored = false; // the previous database was moved back over the working file
    std::vector<wxString> removed;
    std::vector<wxString> kept; // copies of a previous database left for the user
    wxString unreadableRecord;  // a record that could not be read; nothing it may name was touched
};

// Run before the working database is opened, under its lock. Logs what it
// removed and what it kept.
LeftoverCleanup CleanUpDatabaseLeftovers(const DatabaseLock& lock);
