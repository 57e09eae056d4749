// A private temporary folder for one fuzz target's files, with wx initialised and its log silenced;
// the named files go with the folder when the program ends.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

struct FuzzFolder
{
    std::string path;
    std::vector<std::string> files; // removed at the end
    wxInitializer init;
    wxLogNull quiet;

    FuzzFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmark-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~FuzzFolder()
    {
        for (const std::string& file : files)
            ::unlink(file.c_str());
        ::rmdir(path.c_str());
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;
};
