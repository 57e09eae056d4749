#include "update/ReleaseMetadata.h"

#include <picojson.h>

namespace AppUpdate
{
namespace
{
picojson::value Package(const ReleasePackage& package)
{
    picojson::object entry;
    entry["url"] = picojson::value(EncodeUtf8(package.url));
    entry["size"] = picojson::value(static_cast<double>(package.size));
    return picojson::value(entry);
}
} // namespace

std::string BuildReleaseMetadata(const ReleaseDescription& release, std::string& error)
{
    error.clear();
    picojson::value notes;
    const std::string parseError = picojson::parse(notes, release.releaseNotes);
    if (!parseError.empty() || !notes.is<picojson::array>())
    {
        error = "The release notes are not a JSON array: " + parseError;
        return std::string();
    }
    bool hasThisVersion = false;
    for (const picojson::value& entry : notes.get<picojson::array>())
        if (entry.is<picojson::object>() && entry.contains("version") &&
            entry.get("version").is<std::string>())
        {
            std::wstring version;
            if (DecodeUtf8(entry.get("version").get<std::string>(), version) &&
                IsSameVersion(version, release.version))
                hasThisVersion = true;
        }
    if (!hasThisVersion)
    {
        error = "The release notes have no entry for version " + EncodeUtf8(release.version) + ".";
        return std::string();
    }

    picojson::object set;
    set["version"] = picojson::value(EncodeUtf8(release.version));
    set["installer"] = Package(release.installer);
    set["portable"] = Package(release.portable);
    picojson::object packages;
    packages[release.architecture] = picojson::value(set);
    picojson::object root;
    root["packages"] = picojson::value(packages);
    root["releases"] = notes;
    const std::string document = picojson::value(root).serialize(true);

    UpdateInfo info;
    if (!ParseUpdateInfo(document, "en", info, release.architecture, release.updateHost))
    {
        error = "The program's parser refuses the metadata document (see the update metadata rules).";
        return std::string();
    }
    if (info.version != release.version || info.installerUrl != release.installer.url ||
        info.portableUrl != release.portable.url || info.installerSize != release.installer.size ||
        info.portableSize != release.portable.size)
    {
        error = "The program's parser reads another release from the metadata document.";
        return std::string();
    }
    return document;
}
} // namespace AppUpdate
