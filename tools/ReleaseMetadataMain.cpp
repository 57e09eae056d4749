// Writes the update metadata document of a release:
//   quillmark_release_metadata --host HOST --installer FILE URL --portable FILE URL
//                              --notes FILE --out FILE [--version V]
// The sizes are the files' sizes; the version defaults to this build's. The
// document is written only when the program's own parser accepts it; a
// refusal names the rule it breaks.
//   quillmark_release_metadata --check-program-key PROGRAM BASE64-KEY
// checks that the built program carries that publisher key as its own.
// Exit status: 0 written (or the key found), 1 refused, 2 bad use.
#include "common/ProgramVersion.h"
#include "update/ReleaseMetadata.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/base64.h>

namespace
{
// Reads in binary mode so that the bytes arrive unchanged, which the key search depends on. An
// empty file gives an empty text and still counts as read.
bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Accepts regular files only, so a directory given by mistake is refused instead of having its own
// size recorded.
bool FileSize(const std::string& path, uint64_t& size)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide;
    AppUpdate::DecodeUtf8(utf8, wide);
    return wide;
}

// Returns the exit status for bad use, so callers can write return Usage().
int Usage()
{
    std::cerr << "usage: quillmark_release_metadata --host HOST --installer FILE URL --portable FILE URL "
                 "--notes FILE --out FILE [--version V]\n"
                 "       quillmark_release_metadata --check-program-key PROGRAM BASE64-KEY\n";
    return 2;
}

// The program carries its built-in publisher key as 32 raw bytes.
int CheckProgramKey(const std::string& program, const std::string& base64)
{
    const wxMemoryBuffer raw = wxBase64Decode(base64.c_str());
    if (raw.GetDataLen() != 32)
    {
        std::cerr << "the public key is not base64 of 32 bytes\n";
        return 1;
    }
    std::string binary;
    if (!ReadFile(program, binary))
    {
        std::cerr << "cannot read " << program << "\n";
        return 1;
    }
    // The length is passed explicitly because a raw key may contain zero bytes, which would end a
    // C string early. A match anywhere in the program counts.
    if (binary.find(std::string(static_cast<const char*>(raw.GetData()), raw.GetDataLen())) ==
        std::string::npos)
    {
        std::cerr
            << program << " does not trust the signing key " << base64
            << ": set its built-in key (kDefaultPublisherKey) to this key and build again, or every copy "
               "would refuse the later updates\n";
        return 1;
    }
    return 0;
}

// Checks the whole command line before it opens any file, then collects the release data, builds
// the document and writes it last, so a failure before that leaves the output path untouched.
int Run(int argc, char** argv)
{
    // Handled ahead of the option loop because this switch isn't in the arity table and would end
    // in Usage there.
    if (argc == 4 && std::string(argv[1]) == "--check-program-key")
        return CheckProgramKey(argv[2], argv[3]);
    std::map<std::string, std::vector<std::string>> options;
    const std::map<std::string, int> arity = {{"--host", 1},  {"--installer", 2}, {"--portable", 2},
                                              {"--notes", 1}, {"--out", 1},       {"--version", 1}};
    for (int i = 1; i < argc;)
    {
        const auto it = arity.find(argv[i]);
        // Refuses an unknown option, one with too few values, and a repeated one. With
        // "--installer" at index 3, its values need indexes 4 and 5, so an argc of 5 fails because
        // 3 + 2 >= 5.
        if (it == arity.end() || i + it->second >= argc || options.count(argv[i]))
            return Usage();
        std::vector<std::string>& values = options[argv[i]];
        for (int k = 1; k <= it->second; ++k)
            values.push_back(argv[i + k]);
        i += it->second + 1;
    }
    // Only "--version" may be left out. Past this check the first value of each of these options
    // can be read without testing for it.
    for (const char* required : {"--host", "--installer", "--portable", "--notes", "--out"})
        if (!options.count(required))
            return Usage();

    AppUpdate::ReleaseDescription release;
    release.version = Wide(options.count("--version") ? options["--version"][0] : kQuillmarkVersion);
    release.updateHost = Wide(options["--host"][0]);
    // The pairs hold pointers into release, so one loop body fills in both packages in place.
    for (auto [name, package] :
         {std::pair{"--installer", &release.installer}, {"--portable", &release.portable}})
    {
        const std::vector<std::string>& values = options[name];
        // The size comes from the local file, while the URL is only recorded and never fetched
        // here.
        if (!FileSize(values[0], package->size))
        {
            std::cerr << "cannot read " << values[0] << "\n";
            return 1;
        }
        package->url = Wide(values[1]);
    }
    if (!ReadFile(options["--notes"][0], release.releaseNotes))
    {
        std::cerr << "cannot read " << options["--notes"][0] << "\n";
        return 1;
    }
    std::string error;
    std::vector<std::string> warnings;
    const std::string document = AppUpdate::BuildReleaseMetadata(release, error, &warnings);
    // An empty document is the sign of refusal, with the reason in error. Warnings are printed but
    // don't stop the release.
    if (document.empty())
    {
        std::cerr << "refused: " << error << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
        std::cerr << "warning: " << warning << "\n";
    const std::string out = options["--out"][0];
    // The document goes to a neighbouring file first and is then renamed over the target, so a
    // failed write leaves an earlier document whole. Being in the same directory keeps both names
    // on one file system, which rename needs.
    const std::string temporary = out + ".tmp";
    {
        // The block closes the file before the rename. Flushing inside it brings write errors,
        // such as a full disk, to light while the target is still untouched.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << document << "\n";
        if (!file.flush())
        {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0)
    {
        std::cerr << "cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
} // namespace

// Turns an escaped standard exception into status 1, so a calling script sees an ordinary refusal
// rather than an abort.
int main(int argc, char** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "refused: " << e.what() << "\n";
        return 1;
    }
}
