// Writes the seed replicas of the replica fuzz target with the program's own
// store and replica writer; run once, the files are committed.
//   quillmark_fuzz_replica_seeds <folder>
#include "ReplicaFuzzKey.h"
#include "store/MyDataProvider.h"
#include "sync/SyncReplicas.h"

#include <cstdio>
#include <wx/init.h>

namespace
{
// ReplicaFileFuzz.cpp aborts when a replica it can read names another device, so this value and
// the one there must change together.
const char* const kDevice = "0123456789abcdef0123456789abcdef";

// Builds a small database as a side file, wraps a copy of it into a replica called name, then
// removes the side file. An empty key leaves the replica unencrypted.
bool Write(const wxString& folder, const wxString& name, const wxString& key, bool withImage)
{
    const wxString source = folder + "/" + name + ".source";
    // An earlier run that failed midway can have left this file behind.
    wxRemoveFile(source);
    if (!CreateDatabaseFile(source))
        return false;
    {
        // The inner block ends the store's lifetime before the file is hashed and copied below.
        MyDataProvider store;
        if (store.OpenDatabase(source, "", false, false) != OpenConnectionOk)
            return false;
        MarkdownImageMap images;
        if (withImage)
        {
            // Just the eight-byte PNG signature, not a picture that could be decoded.
            static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            wxMemoryBuffer png;
            png.AppendData(kPng, sizeof kPng);
            // The same name as in the parent note's link; without an image that link points to
            // nothing stored.
            images["fedcba9876543210fedcba9876543210"] = png;
        }
        const int parent = store.AddNote(0, -1, "Parent",
                                         "# Heading\n\n![](quillmark-images/"
                                         "fedcba9876543210fedcba9876543210.png)",
                                         withImage ? 2 : 1, images);
        if (parent <= 0 || store.AddNote(parent, -1, "Child", "child text", 1) <= 0)
            return false;
        // Keyed last, so the notes are written in plain form first and the whole file is then
        // encrypted.
        if (!key.empty() && !store.ReKey(key))
            return false;
    }
    ReplicaInfo info;
    info.device = kDevice;
    info.sender = "seed/host";
    info.password = key;
    // Must not be empty: the fuzz target treats a replica read without versions as an error.
    info.versions = {{kDevice, 3}, {"fedcba9876543210fedcba9876543210", 1}};
    info.sourceSize = 8192;
    info.sourceHash = 0x1234;
    const wxString target = folder + "/" + name;
    // The writer chooses the temporary path and calls back to have the source copied there.
    const bool ok =
        WriteReplicaFile(target, info, GetFileIdentityWithHash(target),
                         [&](const wxString& temp)
                         { return CopyFileIfUnchanged(source, temp, GetFileIdentityWithHash(source)); });
    wxRemoveFile(source);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (argc != 2)
        return 2;
    const wxString folder = wxString::FromUTF8(argv[1]);
    // Three variants: plain text only, plain with an image, and encrypted with an image; the first
    // failure stops the rest.
    const bool ok = Write(folder, "plain.db", "", false) && Write(folder, "plain-image.db", "", true) &&
                    Write(folder, "keyed.db", kFuzzReplicaKey, true);
    std::puts(ok ? "written" : "failed");
    return ok ? 0 : 1;
}
