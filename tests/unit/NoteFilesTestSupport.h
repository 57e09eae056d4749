// Helpers of the note file tests: folder trees on disk, PNG bytes and the
// Markdown services of the store.
#pragma once

#include "common/FileIdentity.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "store/MyDataProvider.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <map>
#include <string>
#include <wx/image.h>

namespace NoteFilesTest
{
inline std::filesystem::path P(const wxString& path)
{
    return std::filesystem::path(ToFsPath(path));
}

// Relative path to content of every file below folder.
inline std::map<std::string, std::string> Files(const wxString& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(P(folder)))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), P(folder)).string()] =
                TestSupport::ReadBinary(wxString(entry.path().c_str(), *wxConvFileName));
    return files;
}

inline void Write(const wxString& path, const std::string& bytes)
{
    std::filesystem::create_directories(P(path).parent_path());
    TestSupport::WriteBinary(path, bytes);
}

// A small PNG whose first pixel has the given red value.
inline std::string Png(unsigned char red)
{
    wxImage image(2, 2);
    image.SetRGB(0, 0, red, 10, 20);
    const wxMemoryBuffer bytes = MarkdownImages::EncodePng(image);
    return std::string(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
}

inline wxMemoryBuffer Buffer(const std::string& bytes)
{
    wxMemoryBuffer buffer;
    buffer.AppendData(bytes.data(), bytes.size());
    return buffer;
}

inline StoreMarkdownServices MarkdownServices()
{
    StoreMarkdownServices services;
    services.isValidImageId = MarkdownImages::IsValidImageId;
    services.collectImageIds = MarkdownImages::CollectImageIds;
    services.loadImageFile = MarkdownImages::LoadImageFile;
    services.toPlainText = MarkdownHtml::ToPlainText;
    return services;
}
} // namespace NoteFilesTest
