// Database files made by hand the way an attacker who can drop one file into a
// shared folder would make them: a real replica written by the program, then
// changed with the bare engine (no hardening, the schema writable where needed).
#pragma once

#include <cstdint>
#include <map>
#include <vector>
#include <wx/string.h>

namespace HostileDatabases
{
struct Case
{
    const char* name;
    // Statements run on the replica, ";" between them; "%DEVICE%" stands for its device id.
    const char* sql;
    bool writableSchema;
    // Whether the store opens the file as a working database: its notes3 is intact, and
    // the objects of the other program never run.
    bool opens;
    // DescribeSchemaObject of the first object the check refuses; empty when the
    // engine refuses the schema itself.
    const char* firstForeign;
};

const std::vector<Case>& Cases();

// Runs the case on the database file at path (keyed with key when not empty) with the bare engine.
// Returns an empty text on success, else the engine's message.
wxString Apply(const wxString& path, const wxString& key, const wxString& device, const Case& c);
// Every file below folder (relative path) with its size and content hash, to prove a folder unchanged.
std::map<wxString, wxString> FolderContent(const wxString& folder);

// A statement step limit low enough that a statement that never ends is interrupted at once,
// for the scope of the object.
class ScopedLowStepLimit
{
public:
    ScopedLowStepLimit();
    ~ScopedLowStepLimit();
    ScopedLowStepLimit(const ScopedLowStepLimit&) = delete;
    ScopedLowStepLimit& operator=(const ScopedLowStepLimit&) = delete;

private:
    std::uint64_t m_saved;
};
} // namespace HostileDatabases
