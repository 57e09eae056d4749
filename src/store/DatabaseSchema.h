// The layouts of database files this program writes, and the check that a
// file's schema holds exactly the objects of one of them. A file the program
// did not write in this run (a replica, a backup, a database the user picks)
// is used for synchronisation or restored only when the check passes.
#pragma once

#include <vector>
#include <wx/string.h>

class wxSQLite3Database;

// The statements that create the program's objects; the check compares a
// file's schema with these very texts.
extern const char* const kCreateNotesTableSql;
extern const char* const kCreateNotesIndexSql;
extern const char* const kCreateImagesTableSql;
extern const char* const kCreateSyncSnapshotTableSql;
extern const char* const kCreateSyncVersionsTableSql;

enum class SchemaLayout
{
    // A note database: notes3 with its sequence, optionally the index, the
    // images table and the two tables of a replica (a database adopted from a
    // replica keeps them).
    NoteDatabase,
    // A replica: a note database that holds both replica tables.
    Replica,
};

// One row of sqlite_master.
struct SchemaObject
{
    wxString type;
    wxString name;
    wxString table;
    wxString sql; // empty for SQLite's own indexes
};

struct SchemaCheck
{
    std::vector<SchemaObject> foreign; // objects no layout holds, in the file's order
    bool complete = false;             // every object the layout needs is there
    bool IsProgramLayout() const { return foreign.empty() && complete; }
};

// Reads the schema of the main database of db and compares it with the layout.
// Throws wxSQLite3Exception when the schema cannot be read (a malformed schema
// is refused by the engine here).
SchemaCheck CheckDatabaseSchema(wxSQLite3Database& db, SchemaLayout layout);
// Throws wxSQLite3Exception (SQLITE_CORRUPT) unless the schema is the layout;
// the message names the first foreign object.
void RequireProgramSchema(wxSQLite3Database& db, SchemaLayout layout);

// "a trigger 'qm_pwn_u'", "a changed table 'notes3'".
wxString DescribeSchemaObject(const SchemaObject& object);
// The objects described and joined with ", ", at most max of them, then "and n more".
wxString DescribeSchemaObjects(const std::vector<SchemaObject>& objects, size_t max = 8);

// The SQL text reduced to its tokens: comments and spaces dropped, keywords and
// identifiers in lower case without quotes, string literals kept; "IF NOT
// EXISTS" after CREATE TABLE or CREATE INDEX dropped (SQLite does not store it).
wxString NormaliseSchemaSql(const wxString& sql);
