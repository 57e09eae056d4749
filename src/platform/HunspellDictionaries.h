// Hunspell dictionaries found on the system, loaded once and shared by every
// thread that checks spelling.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Hunspell;

namespace HunspellDictionaries
{
// One loaded dictionary; calls into it hold its lock.
struct Dictionary
{
    std::string tag; // "en-US"
    std::unique_ptr<Hunspell> engine;
    std::mutex lock;
    Dictionary();
    ~Dictionary();
};

// Folders searched, in order: $DICPATH entries, $XDG_DATA_HOME/hunspell,
// /usr/local/share/hunspell, /usr/share/hunspell.
std::vector<std::string> SearchFolders();

// Tags ("en-US") of every .aff/.dic pair in the folders, in folder then name order.
std::vector<std::string> AvailableTags();

// The dictionary for a tag (case-insensitive), loaded on first use; null when
// there is none or it cannot be loaded.
std::shared_ptr<Dictionary> Get(const std::string& tag);

// Drops the cache and looks at the folders again (for tests).
void Reset();
} // namespace HunspellDictionaries
