/*
 * Finds the .aff/.dic pairs in the search folders once, then loads a dictionary when its tag is
 * first asked for. Get and AvailableTags both trigger the scan if it has not run yet, and one
 * mutex covers the found list and the cache. The scan's result stays in use until Reset.
 */
#include "platform/HunspellDictionaries.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <hunspell/hunspell.hxx>
#include <map>
#include <strings.h>
#include <sys/stat.h>

namespace HunspellDictionaries
{
namespace
{
struct Found
{
    std::string tag;
    std::string aff, dic;
};

// Guards the three variables below; the lock inside a Dictionary is a separate one for calls into
// its engine.
std::mutex g_cacheLock;
// A null entry records a tag that was looked for and not found.
std::map<std::string, std::shared_ptr<Dictionary>> g_cache; // by lower-case tag
std::vector<Found> g_found;
bool g_scanned = false;

// Folds ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

bool IsFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The caller must hold g_cacheLock. The first folder that offers a tag wins, so an en_US pair in a
// $DICPATH folder hides the one in /usr/share/hunspell.
void Scan()
{
    g_found.clear();
    for (const std::string& folder : SearchFolders())
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            // "en_US.aff" gives "en_US"; a file named just ".aff" has no base name and is skipped.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".aff") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        ::closedir(dir);
        // readdir gives no fixed order. Sorting also settles ties: "en-US" comes before "en_US",
        // so it wins when both are in one folder.
        std::sort(names.begin(), names.end());
        for (const std::string& base : names)
        {
            const std::string aff = folder + "/" + base + ".aff";
            const std::string dic = folder + "/" + base + ".dic";
            if (!IsFile(aff) || !IsFile(dic))
                continue;
            std::string tag = base;
            std::replace(tag.begin(), tag.end(), '_', '-');
            const bool known =
                std::any_of(g_found.begin(), g_found.end(),
                            [&](const Found& f) { return strcasecmp(f.tag.c_str(), tag.c_str()) == 0; });
            if (!known)
                g_found.push_back({tag, aff, dic});
        }
    }
    g_scanned = true;
}
} // namespace

// Defined here, where Hunspell is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the engine.
Dictionary::Dictionary() = default;
Dictionary::~Dictionary() = default;

std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders;
    if (const char* dicpath = std::getenv("DICPATH"))
    {
        std::string all = dicpath;
        size_t start = 0;
        // "/a::/b" gives "/a" and "/b". The <= lets a trailing colon end in one more empty part,
        // which is dropped.
        while (start <= all.size())
        {
            const size_t colon = all.find(':', start);
            const std::string part =
                all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!part.empty())
                folders.push_back(part);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    // A relative $XDG_DATA_HOME is ignored and $HOME is used instead.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folders.push_back(std::string(data) + "/hunspell");
    else if (const char* home = std::getenv("HOME"))
        folders.push_back(std::string(home) + "/.local/share/hunspell");
    folders.push_back("/usr/local/share/hunspell");
    folders.push_back("/usr/share/hunspell");
    return folders;
}

std::vector<std::string> AvailableTags()
{
    std::lock_guard<std::mutex> guard(g_cacheLock);
    if (!g_scanned)
        Scan();
    std::vector<std::string> tags;
    for (const Found& f : g_found)
        tags.push_back(f.tag);
    return tags;
}

std::shared_ptr<Dictionary> Get(const std::string& tag)
{
    // Held while the dictionary loads, so two threads cannot load the same one twice; other
    // callers wait meanwhile.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    if (!g_scanned)
        Scan();
    const std::string key = Lower(tag);
    auto cached = g_cache.find(key);
    if (cached != g_cache.end())
        return cached->second;
    for (const Found& f : g_found)
    {
        if (Lower(f.tag) != key)
            continue;
        auto dictionary = std::make_shared<Dictionary>();
        dictionary->tag = f.tag;
        dictionary->engine = std::make_unique<Hunspell>(f.aff.c_str(), f.dic.c_str());
        g_cache[key] = dictionary;
        return dictionary;
    }
    // Later calls for this tag return at once, but a dictionary installed afterwards is seen only
    // after Reset.
    g_cache[key] = nullptr;
    return nullptr;
}

void Reset()
{
    std::lock_guard<std::mutex> guard(g_cacheLock);
    // Dictionaries already handed out live on through their shared pointers; the folders are read
    // again at the next Get or AvailableTags.
    g_cache.clear();
    g_found.clear();
    g_scanned = false;
}
} // namespace HunspellDictionaries
