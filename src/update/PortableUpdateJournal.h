// The rollback journal of a portable update's swap, kept in its transaction
// folder (Updates/portable-<id>/journal), and the start-up check that finishes
// or rolls back a swap whose helper was killed. The helper holds a lock on the
// transaction folder while it runs, so a live helper's folder is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AppUpdate
{
enum class JournalState
{
    Staging,  // new files are being staged; nothing in the program folder changed
    Swapping, // files are being swapped in, the program last
    RollingBack,
};

struct JournalItem
{
    std::string relative; // UTF-8, below the program folder
    bool isProgram = false;
    // The staged file as made by the helper; a rename keeps it.
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
};

struct PortableJournal
{
    JournalState state = JournalState::Staging;
    std::vector<JournalItem> items; // in swap order, the program last
};

// Replaces the journal durably (written beside it, flushed, renamed).
bool WritePortableJournal(const std::string& transactionRoot, const PortableJournal& journal);
// False when missing or not a journal this program writes.
bool ReadPortableJournal(const std::string& transactionRoot, PortableJournal& journal);

// Takes the transaction folder's lock (held until the descriptor closes);
// -1 when another process holds it or the folder cannot be opened.
int LockTransactionFolder(const std::string& transactionRoot);

struct PortableRecovery
{
    std::vector<std::string> finished;   // swaps found complete; their folders removed
    std::vector<std::string> rolledBack; // swaps undone; their folders removed
    std::vector<std::string> kept;       // folders left alone, with the reason
};

// Runs at every portable start before anything else touches the program
// folder: each unlocked transaction folder under programFolder/Updates is
// finished (the new program was in place) or rolled back, then removed. A
// file is removed or overwritten only when it is the one the helper staged.
PortableRecovery RecoverPortableUpdates(const std::string& programFolder);
} // namespace AppUpdate
