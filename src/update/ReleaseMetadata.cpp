/*
 * Builds the update document and proves it by reading it back. The release notes are parsed first,
 * then the version, both packages and each notes entry are checked, and only then is the JSON
 * assembled. The serialized text goes through ParseUpdateInfo, and the result must equal the
 * input. Each broken rule is thrown as a Refusal with its own message, which BuildReleaseMetadata
 * catches and returns as the error text; warnings are gathered on the way and handed out only on
 * success.
 */
#include "update/ReleaseMetadata.h"

#include <picojson.h>
#include <stdexcept>

namespace AppUpdate
{
namespace
{
picojson::value Package(const ReleasePackage& package)
{
    picojson::object entry;
    entry["url"] = picojson::value(EncodeUtf8(package.url));
    // picojson numbers are doubles, which hold whole numbers exactly up to 2^53. The comparison
    // after the read-back would show a size that had changed.
    entry["size"] = picojson::value(static_cast<double>(package.size));
    return picojson::value(entry);
}

using Refusal = std::runtime_error;

void CheckPackage(const char* what, const ReleasePackage& package, const std::wstring& host)
{
    if (!IsAllowedUpdateUrl(package.url, host))
        throw Refusal(std::string("The ") + what + " address " + EncodeUtf8(package.url) +
                      " is not an https address on " + EncodeUtf8(host) +
                      " (port 443, no user name, no spaces or quotes).");
    // Both limits are inclusive: a package of exactly kMinPackageSize or kMaxPackageSize bytes
    // passes.
    if (package.size < kMinPackageSize || package.size > kMaxPackageSize)
        throw Refusal(std::string("The ") + what + " is " + std::to_string(package.size) +
                      " bytes; the program takes packages of " + std::to_string(uint64_t(kMinPackageSize)) +
                      " to " + std::to_string(uint64_t(kMaxPackageSize)) + " bytes.");
}

// Each rule the program's parser applies to the releases, with its own message.
void CheckReleaseNotes(const picojson::value& notes, const ReleaseDescription& release,
                       std::vector<std::string>& warnings)
{
    // picojson's get needs the matching type, so each value in this function is tested with is
    // before it is read.
    if (!notes.is<picojson::array>())
        throw Refusal("The release notes are not a JSON array.");
    const picojson::array& list = notes.get<picojson::array>();
    if (list.empty() || list.size() > 100)
        throw Refusal("The release notes hold " + std::to_string(list.size()) +
                      " releases; the program takes 1 to 100.");
    bool hasThisVersion = false;
    // Holds the versions accepted so far. With at most 100 entries the pairwise search makes no
    // more than 4950 comparisons.
    std::vector<std::wstring> seen;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const picojson::value& entry = list[i];
        // Counted from 1 for the reader of the message: index 0 is reported as entry 1.
        const std::string where = "Release notes entry " + std::to_string(i + 1);
        std::wstring version;
        std::vector<uint32_t> parts;
        // The order matters: contains and get may be called only on an object, and the version
        // must decode before it can be parsed. The parsed parts are not used further; parsing only
        // proves the form.
        if (!entry.is<picojson::object>() || !entry.contains("version") ||
            !entry.get("version").is<std::string>() ||
            !DecodeUtf8(entry.get("version").get<std::string>(), version) || !ParseVersion(version, parts))
            throw Refusal(where + " has no \"version\" of the form 1.2.3.");
        const std::string name = EncodeUtf8(version);
        // Older entries are welcome as history. For release 1.4.0 an entry 1.3.0 passes and 1.5.0
        // is refused.
        if (IsNewerVersion(version, release.version))
            throw Refusal(where + " (" + name + ") is newer than the release " + EncodeUtf8(release.version) +
                          ".");
        for (const std::wstring& other : seen)
            if (IsSameVersion(other, version))
                throw Refusal(where + " repeats version " + name + ".");
        seen.push_back(version);
        std::wstring text;
        if (!entry.contains("whats_new") || !GetLocalizedWhatsNew(entry.get("whats_new"), "en", text))
            throw Refusal(where + " (" + name + ") needs \"whats_new\" with a non-empty \"en\" text.");
        // The call above asks only for "en", so the other languages are checked here. The variable
        // text is just scratch space for the decoding.
        if (entry.get("whats_new").is<picojson::object>())
            for (const auto& [language, value] : entry.get("whats_new").get<picojson::object>())
                if (!value.is<std::string>() || !DecodeUtf8(value.get<std::string>(), text))
                    throw Refusal(where + " (" + name + "): the \"" + language + "\" text is not a string.");
        // Only the entry of the release itself has its details_url examined. A value of the wrong
        // type is refused, while a missing or disallowed address gives a warning.
        if (IsSameVersion(version, release.version))
        {
            hasThisVersion = true;
            if (entry.contains("details_url"))
            {
                std::wstring details;
                if (!entry.get("details_url").is<std::string>() ||
                    !DecodeUtf8(entry.get("details_url").get<std::string>(), details))
                    throw Refusal(where + " (" + name + "): \"details_url\" is not a text.");
                // The program drops such an address and shows no link.
                if (!IsAllowedUpdateUrl(details, release.updateHost))
                    warnings.push_back(where + " (" + name + "): \"details_url\" " + EncodeUtf8(details) +
                                       " is not an https address on " + EncodeUtf8(release.updateHost) +
                                       "; the program will show no link to it.");
            }
            else
                warnings.push_back(where + " (" + name + ") has no \"details_url\".");
        }
    }
    if (!hasThisVersion)
        throw Refusal("The release notes have no entry for version " + EncodeUtf8(release.version) + ".");
}
} // namespace

std::string BuildReleaseMetadata(const ReleaseDescription& release, std::string& error,
                                 std::vector<std::string>* warnings)
{
    error.clear();
    // Kept apart from the caller's list, which stays unchanged when the build fails.
    std::vector<std::string> notices;
    try
    {
        picojson::value notes;
        std::string parseError;
        try
        {
            parseError = picojson::parse(notes, release.releaseNotes);
        }
        catch (const std::exception&)
        {
            // picojson throws for a number that does not fit a double, such as 1e999, instead of
            // returning an error text. The inner try gives that case its own message.
            throw Refusal("The release notes hold a number that is out of range.");
        }
        if (!parseError.empty())
            throw Refusal("The release notes are not JSON: " + parseError);
        std::vector<uint32_t> parts;
        if (!ParseVersion(release.version, parts))
            throw Refusal("The version " + EncodeUtf8(release.version) + " is not of the form 1.2.3.");
        // The packages are checked before Package converts their sizes to double.
        CheckPackage("Debian package", release.installer, release.updateHost);
        CheckPackage("portable package", release.portable, release.updateHost);
        CheckReleaseNotes(notes, release, notices);

        picojson::object set;
        set["version"] = picojson::value(EncodeUtf8(release.version));
        set["installer"] = Package(release.installer);
        set["portable"] = Package(release.portable);
        picojson::object packages;
        // The document describes one architecture, used as the key under packages; ParseUpdateInfo
        // is asked for the same key below.
        packages[release.architecture] = picojson::value(set);
        picojson::object root;
        root["packages"] = picojson::value(packages);
        // The notes go in as parsed, including fields that no check above looks at.
        root["releases"] = notes;
        const std::string document = picojson::value(root).serialize(true);
        // Measured on the indented text, since these are the very bytes that are returned.
        if (document.size() > kMaxMetadataBytes)
            throw Refusal("The metadata document is " + std::to_string(document.size()) +
                          " bytes; the program reads at most " + std::to_string(kMaxMetadataBytes) + ".");

        UpdateInfo info;
        if (!ParseUpdateInfo(document, "en", info, release.architecture, release.updateHost))
            throw Refusal("The program's parser refuses the metadata document (nested too deeply?).");
        // Versions are compared as text here, so even another spelling of the same version would
        // be refused.
        if (info.version != release.version || info.installerUrl != release.installer.url ||
            info.portableUrl != release.portable.url || info.installerSize != release.installer.size ||
            info.portableSize != release.portable.size)
            throw Refusal("The program's parser reads another release from the metadata document.");
        if (warnings)
            *warnings = std::move(notices);
        return document;
    }
    catch (const std::exception& e)
    {
        // error was cleared at the start, so an empty result always comes with the message of the
        // rule that stopped the build.
        error = e.what();
        return std::string();
    }
}
} // namespace AppUpdate
