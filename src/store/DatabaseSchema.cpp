/*
 * Decides whether an open database holds exactly the objects Quillmark creates, and words the
 * differences for messages. CheckDatabaseSchema reads sqlite_master, pairs each row with an entry
 * of the KnownObjects table, and reports the rows left over and whether a needed entry is missing;
 * RequireProgramSchema turns that result into an exception. Definitions are compared as token
 * lists, so spacing, comments, letter case and needless quotes around names make no difference.
 * The creation statements are the reference text, so editing one changes which existing files
 * pass.
 */
#include "store/DatabaseSchema.h"

#include <wx/intl.h>
#include <wx/wxsqlite3.h>

#include <array>
#include <string>

// Adding, dropping or reordering a column here makes notes3 in files created with the earlier text
// count as foreign and their layout as incomplete.
const char* const kCreateNotesTableSql =
    "CREATE TABLE notes3(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,folderpos "
    "INTEGER not null default 1,name TEXT not null default '',note TEXT not null default '',pos INTEGER not "
    "null default 0,created TIMESTAMP not null default CURRENT_TIMESTAMP,modified TIMESTAMP not null default "
    "CURRENT_TIMESTAMP,trash boolean not null default 0,type INTEGER not null default 0);";
const char* const kCreateNotesIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_notes3_parent_position ON notes3(pid, folderpos)";
const char* const kCreateImagesTableSql =
    "CREATE TABLE IF NOT EXISTS markdown_images(id TEXT PRIMARY KEY, png BLOB NOT NULL) WITHOUT ROWID";
const char* const kCreateSyncSnapshotTableSql =
    "CREATE TABLE IF NOT EXISTS quillmark_sync_snapshot (device TEXT, sender TEXT, source_size TEXT, "
    "source_hash TEXT)";
const char* const kCreateSyncVersionsTableSql =
    "CREATE TABLE IF NOT EXISTS quillmark_sync_versions (device TEXT PRIMARY KEY, revision INTEGER NOT NULL)";

namespace
{
// Which layouts need an object: always, never (optional), or replicas only.
enum class Need
{
    Always,
    Optional,
    Replica,
};

struct KnownObject
{
    const char* type;
    const char* name;
    const char* table;
    const char* sql; // nullptr: SQLite's own index without text
    Need need;
};

const std::array<KnownObject, 7>& KnownObjects()
{
    // CheckDatabaseSchema addresses entries 4 to 6 by index as the replica objects and sizes its
    // seen array to 7, so a new or moved entry needs changes there too. The autoindex entry comes
    // from the TEXT PRIMARY KEY of quillmark_sync_versions; markdown_images has none because a
    // WITHOUT ROWID table is itself stored by its primary key.
    static const std::array<KnownObject, 7> objects = {{
        {"table", "notes3", "notes3", kCreateNotesTableSql, Need::Always},
        // Made by SQLite with the AUTOINCREMENT table.
        {"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)",
         Need::Always},
        // Files of older versions lack the index and every file without images lacks their table.
        {"index", "idx_notes3_parent_position", "notes3", kCreateNotesIndexSql, Need::Optional},
        {"table", "markdown_images", "markdown_images", kCreateImagesTableSql, Need::Optional},
        {"table", "quillmark_sync_snapshot", "quillmark_sync_snapshot", kCreateSyncSnapshotTableSql,
         Need::Replica},
        {"table", "quillmark_sync_versions", "quillmark_sync_versions", kCreateSyncVersionsTableSql,
         Need::Replica},
        {"index", "sqlite_autoindex_quillmark_sync_versions_1", "quillmark_sync_versions", nullptr,
         Need::Replica},
    }};
    return objects;
}

// Bytes from 0x80 up count as identifier bytes, so a name with multi-byte UTF-8 characters stays
// one token.
bool IsIdentifierByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

// SQLite folds only ASCII letters in names.
bool SameName(const wxString& a, const char* b)
{
    return Lower(a.utf8_string()) == Lower(b);
}

// Walks the text once, each branch consuming one token, comment or space. For example, CREATE
// TABLE IF NOT EXISTS "T1"(a) becomes create, table, t1, (, a, ).
std::vector<std::string> Tokens(const std::string& sql)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        {
            ++i;
        }
        else if (c == '-' && i + 1 < n && sql[i + 1] == '-')
        {
            while (i < n && sql[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < n && sql[i + 1] == '*')
        {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        }
        else if (c == '\'')
        {
            // A string literal stays as it is, quotes included.
            std::string token = "'";
            for (++i; i < n; ++i)
            {
                token += sql[i];
                if (sql[i] == '\'')
                {
                    // A doubled quote is an escaped one and does not end the literal: 'it''s'
                    // stays a single token with both inner quotes.
                    if (i + 1 < n && sql[i + 1] == '\'')
                        token += sql[++i];
                    else
                    {
                        ++i;
                        break;
                    }
                }
            }
            tokens.push_back(token);
        }
        else if (c == '"' || c == '`' || c == '[')
        {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            std::string name;
            for (++i; i < n; ++i)
            {
                if (sql[i] == close)
                {
                    // A doubled closing quote stands for one character of the name. Brackets have
                    // no such escape, so the first ] ends the name.
                    if (close != ']' && i + 1 < n && sql[i + 1] == close)
                        name += sql[++i];
                    else
                    {
                        ++i;
                        break;
                    }
                }
                else
                    name += AsciiLower(sql[i]);
            }
            // Quotes are dropped only from a nonempty name of identifier bytes that does not start
            // with a digit. Other names get one common quoted form, so [My Col] and `my col` both
            // give "my col" and cannot be confused with two separate words.
            bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
            for (const char ch : name)
                bare = bare && IsIdentifierByte(static_cast<unsigned char>(ch));
            if (bare)
                tokens.push_back(name);
            else
            {
                std::string quoted = "\"";
                for (const char ch : name)
                    quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                tokens.push_back(quoted + "\"");
            }
        }
        else if (IsIdentifierByte(c))
        {
            // Numbers pass through here as well: 10 is one token, while 1.5 becomes three. Both
            // sides of a comparison are split alike, so this does no harm to the match.
            std::string word;
            while (i < n && IsIdentifierByte(static_cast<unsigned char>(sql[i])))
                word += AsciiLower(sql[i++]);
            tokens.push_back(word);
        }
        else
        {
            tokens.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    // SQLite stores a statement without its closing semicolons and without IF NOT EXISTS.
    while (!tokens.empty() && tokens.back() == ";")
        tokens.pop_back();
    // Index of the word that tells the kind of object: 1 normally, 2 after CREATE UNIQUE.
    size_t at = 1;
    if (tokens.size() > 1 && tokens[0] == "create" && tokens[1] == "unique")
        at = 2;
    // The size test comes first because tokens[at + 3] is read below.
    if (tokens.size() > at + 3 && tokens[0] == "create" && (tokens[at] == "table" || tokens[at] == "index") &&
        tokens[at + 1] == "if" && tokens[at + 2] == "not" && tokens[at + 3] == "exists")
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     tokens.begin() + static_cast<std::ptrdiff_t>(at + 4));
    return tokens;
}

bool Matches(const SchemaObject& object, const KnownObject& known)
{
    if (object.type.utf8_string() != known.type || !SameName(object.name, known.name) ||
        !SameName(object.table, known.table))
        return false;
    // An entry without text matches only a row without text, so an index of that name with its own
    // SQL is not accepted.
    if (!known.sql)
        return object.sql.empty();
    return NormaliseSchemaSql(object.sql) == NormaliseSchemaSql(wxString::FromUTF8(known.sql));
}

} // namespace

wxString NormaliseSchemaSql(const wxString& sql)
{
    std::string joined;
    // One space between tokens makes the layout of the source irrelevant: notes3(pid) and notes3(
    // pid ) both give notes3 ( pid ).
    for (const std::string& token : Tokens(sql.utf8_string()))
    {
        if (!joined.empty())
            joined += ' ';
        joined += token;
    }
    return wxString::FromUTF8(joined);
}

SchemaCheck CheckDatabaseSchema(wxSQLite3Database& db, SchemaLayout layout)
{
    std::vector<SchemaObject> objects;
    {
        // The main prefix keeps temporary and attached databases out of the check. The rows are
        // copied so that the query is finished before the comparison starts.
        wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT type, name, tbl_name, sql FROM main.sqlite_master");
        while (rs.NextRow())
            objects.push_back({rs.GetAsString(0), rs.GetAsString(1), rs.GetAsString(2), rs.GetAsString(3)});
    }
    SchemaCheck check;
    std::array<bool, 7> seen{};
    for (const SchemaObject& object : objects)
    {
        bool known = false;
        for (size_t k = 0; k < KnownObjects().size() && !known; ++k)
        {
            // An entry can be claimed once; a second matching row would end up among the foreign
            // objects.
            if (!seen[k] && Matches(object, KnownObjects()[k]))
            {
                seen[k] = true;
                known = true;
            }
        }
        if (!known)
            check.foreign.push_back(object);
    }
    // The replica tables come together or not at all.
    const bool anyReplica = seen[4] || seen[5] || seen[6];
    // Optional entries never affect this. With NoteDatabase, a file that has none of the replica
    // objects is complete, but one with just quillmark_sync_snapshot is not, since anyReplica then
    // demands the other two.
    check.complete = true;
    for (size_t k = 0; k < KnownObjects().size(); ++k)
    {
        const Need need = KnownObjects()[k].need;
        if (!seen[k] && (need == Need::Always ||
                         (need == Need::Replica && (layout == SchemaLayout::Replica || anyReplica))))
            check.complete = false;
    }
    return check;
}

void RequireProgramSchema(wxSQLite3Database& db, SchemaLayout layout)
{
    const SchemaCheck check = CheckDatabaseSchema(db, layout);
    // Tested before completeness because an altered notes3 fails both tests: its row is foreign
    // and its entry stays unseen. This order gives the message that names the object.
    if (!check.foreign.empty())
        throw wxSQLite3Exception(11,
                                 wxString::Format(_("The file holds %s, which Quillmark does not create."),
                                                  DescribeSchemaObject(check.foreign.front())));
    if (!check.complete)
        throw wxSQLite3Exception(11, _("The file lacks tables that Quillmark creates."));
}

wxString DescribeSchemaObject(const SchemaObject& object)
{
    // An object under one of the program's names and of its type, defined otherwise, is "changed".
    bool changed = false;
    for (const KnownObject& known : KnownObjects())
        changed = changed || (SameName(object.name, known.name) && object.type.utf8_string() == known.type);
    wxString format;
    if (object.type == "table")
        format = changed ? _("a changed table '%s'") : _("a table '%s'");
    else if (object.type == "index")
        format = changed ? _("a changed index '%s'") : _("an index '%s'");
    else if (object.type == "view")
        format = _("a view '%s'");
    else if (object.type == "trigger")
        format = _("a trigger '%s'");
    else
        format = _("an object '%s'");
    // Names come from the file: shown short and without control characters.
    wxString name;
    for (const wxUniChar c : object.name)
    {
        // A name of 64 characters is shown whole; from the 65th on, the rest is replaced by the
        // mark appended here.
        if (name.length() >= 64)
        {
            name += wxString::FromUTF8("\xE2\x80\xA6");
            break;
        }
        name += c < 0x20 || c == 0x7f ? wxUniChar('?') : c;
    }
    // The name is an argument and not part of the format, so a percent sign in it is printed as it
    // stands.
    return wxString::Format(format, name);
}

wxString DescribeSchemaObjects(const std::vector<SchemaObject>& objects, size_t max)
{
    wxString text;
    for (size_t i = 0; i < objects.size() && i < max; ++i)
        text += (i == 0 ? "" : ", ") + DescribeSchemaObject(objects[i]);
    // With 10 objects and a max of 8, eight are described and " and 2 more" follows. An empty list
    // gives an empty text.
    if (objects.size() > max)
        text += wxString::Format(_(" and %zu more"), objects.size() - max);
    return text;
}
