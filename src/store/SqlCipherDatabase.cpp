/*
 * Opens SQLite connections keyed through SQLCipher, restricts what SQL on them can do and
 * interrupts statements that run too long. OpenWithKey sets the default page format, opens, keys
 * and then hardens the connection, and closes it again if a step after opening fails. The trace
 * callback refills the step budget when a statement starts and the progress handler spends it.
 * Both hold a plain pointer to the budget, which therefore has to outlive the connection.
 */
#include "store/SqlCipherDatabase.h"

#include <sqlite3.h>
#include <wx/intl.h>

#include <mutex>
#include <stdexcept>

namespace
{
// Steps between two calls of the progress handler.
constexpr int kProgressInterval = 10000;
// Read again as a statement starts, so a new limit also reaches connections that are already open.
std::atomic<std::uint64_t> g_stepLimit{4'000'000'000ull};

// Every keyed file the program reads or writes keeps SQLCipher 3's page format, also those attached
// with a key (exports, password changes).
void SetDefaultCompatibility()
{
    // The default belongs to the SQLCipher library and not to one connection, so a short-lived
    // in-memory database is enough to set it.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA cipher_default_compatibility = 3", nullptr, nullptr, nullptr);
    // A failed open can still hand back a handle that must be closed; closing null does nothing.
    sqlite3_close(db);
}

void ConfigureEngineDefaults()
{
    // The default has to stand before the first keyed open or attach. Threads that arrive together
    // wait here until it is set.
    static std::once_flag once;
    std::call_once(once, SetDefaultCompatibility);
}

int ExecPragma(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}
} // namespace

struct SqlCipherDatabase::StepBudget
{
    std::uint64_t calls = 0;
    std::uint64_t maxCalls = 0;
    // Stays set after an interruption until another statement starts or the database is opened
    // anew.
    std::atomic<bool> reached{false};
};

namespace
{
// A nonzero return makes SQLite end the running statement with SQLITE_INTERRUPT. With the limit at
// 4,000,000,000 maxCalls is 400,001, so call 400,002 interrupts, after about 4,000,020,000 steps.
int OnProgress(void* context)
{
    auto* budget = static_cast<SqlCipherDatabase::StepBudget*>(context);
    if (++budget->calls <= budget->maxCalls)
        return 0;
    budget->reached = true;
    return 1;
}

int OnStatementStart(unsigned type, void* context, void*, void*)
{
    if (type == SQLITE_TRACE_STMT)
    {
        auto* budget = static_cast<SqlCipherDatabase::StepBudget*>(context);
        budget->calls = 0;
        budget->reached = false;
        // The added 1 lets the first handler call pass even under a tiny limit: 5,000 / 10,000 + 1
        // is 1, so the second call interrupts, at about 20,000 steps.
        budget->maxCalls = g_stepLimit.load() / kProgressInterval + 1;
    }
    return 0;
}
} // namespace

std::uint64_t SqlStatementStepLimit()
{
    return g_stepLimit.load();
}

void SetSqlStatementStepLimit(std::uint64_t steps)
{
    g_stepLimit = steps;
}

// Stops at the first switch the engine refuses, with the rest not applied, so a caller must give
// up the connection on any result but SQLITE_OK, as OpenWithKey does.
int HardenSqlConnection(sqlite3* db, SqlCipherDatabase::StepBudget* budget)
{
    struct Setting
    {
        int op;
        int value;
    };
    // Schema code never runs: no triggers, no views, nothing the schema names is trusted, and the
    // schema itself cannot be written through SQL.
    static constexpr Setting kSettings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const Setting& s : kSettings)
    {
        // SQLite writes back the value now in force. The start value -1 equals neither 0 nor 1, so
        // a switch that was not reported counts as a failure.
        int now = -1;
        const int rc = sqlite3_db_config(db, s.op, s.value, &now);
        if (rc != SQLITE_OK)
            return rc;
        if (now != s.value)
            return SQLITE_ERROR;
    }
    // Text and blobs up to 1 GB stay possible (notes and images of any size the program writes);
    // statements are the program's own and short.
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1'000'000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 200);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 20);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 32);
    // The main and temp databases do not count here: two more can be attached at a time.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 2);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50'000);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    if (budget)
    {
        // Needed before the handler is installed: with maxCalls at 0 its first call would
        // interrupt.
        budget->maxCalls = g_stepLimit.load() / kProgressInterval + 1;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatementStart, budget);
        sqlite3_progress_handler(db, kProgressInterval, OnProgress, budget);
    }
    return SQLITE_OK;
}

SqlCipherDatabase::SqlCipherDatabase() : m_budget(std::make_unique<StepBudget>()) {}

// m_budget is destroyed before the base class destructor runs, so leaving the close to the base
// class would be too late.
SqlCipherDatabase::~SqlCipherDatabase()
{
    // The handlers point at the budget: the connection goes first.
    if (IsOpen())
        Close();
}

bool SqlCipherDatabase::StepLimitReached() const
{
    return m_budget->reached.load();
}

void SqlCipherDatabase::OpenWithKey(const wxString& path, const wxString& key, int flags)
{
    ConfigureEngineDefaults();
    Open(path, wxEmptyString, flags);
    m_budget->reached = false;
    int rc = SQLITE_OK;
    if (!key.empty())
    {
        const wxScopedCharBuffer utf8 = key.utf8_str();
        rc = sqlite3_key(RawHandle(), utf8.data(), static_cast<int>(utf8.length()));
        if (rc == SQLITE_OK)
            rc = ExecPragma(RawHandle(), "PRAGMA cipher_compatibility = 3");
    }
    if (rc == SQLITE_OK)
        rc = HardenSqlConnection(RawHandle(), m_budget.get());
    if (rc != SQLITE_OK)
    {
        // The handle is gone after this, so the message below comes from sqlite3_errstr, which
        // needs only the code.
        Close();
        throw wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errstr(rc)));
    }
}

// Encrypts the whole file again, which needs the present key to be in effect on this connection.
// The connection stays open on failure, so the message can be read from it.
void SqlCipherDatabase::ChangeKey(const wxString& newKey)
{
    const wxScopedCharBuffer utf8 = newKey.utf8_str();
    const int rc = sqlite3_rekey(RawHandle(), utf8.data(), static_cast<int>(utf8.length()));
    if (rc != SQLITE_OK)
        throw wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errmsg(RawHandle())));
}

std::uint32_t SqlCipherDatabase::ReadHeaderChangeCounter()
{
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(RawHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    unsigned char bytes[4] = {};
    // An in-memory database, for one, has no file methods to call.
    if (rc == SQLITE_OK && (!file || !file->pMethods))
        rc = SQLITE_MISUSE;
    if (rc == SQLITE_OK)
        rc = file->pMethods->xRead(file, bytes, sizeof bytes, 24);
    // A file shorter than a header reads as zeros.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        throw wxSQLite3Exception(rc, _("Could not read the database header."));
    // The counter is stored big-endian: bytes 0, 0, 1, 2 give 258. Widening to 32 unsigned bits
    // first keeps a top byte of 128 or more from overflowing int in the shift.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

namespace
{
wxString ReadPragmaText(const char* sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return wxString();
    }
    wxString value;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    {
        // The text belongs to the statement, so it is copied before the finalize.
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text)
            value = wxString::FromUTF8(reinterpret_cast<const char*>(text));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}
} // namespace

wxString GetSqlCipherVersion()
{
    return ReadPragmaText("PRAGMA cipher_version");
}

wxString GetSqliteEngineVersion()
{
    return wxString::FromUTF8(sqlite3_libversion());
}

void CheckSqlCipherEngine()
{
    if (GetSqlCipherVersion().empty())
        throw std::runtime_error(
            "The SQLite engine in use is not SQLCipher; encrypted databases cannot be opened.");
    // wxSQLite3 must reach the linked engine, not a plain SQLite loaded beside it.
    if (sqlite3_libversion_number() < 3044000 || wxSQLite3Database::GetVersion() != GetSqliteEngineVersion())
        throw std::runtime_error(
            "The SQLite engine in use is too old or not the one linked into the program.");
}
