// Names of the single-instance lock of a note database and of the folder that
// holds the lock file and the hand-over socket.
#pragma once

#include <cstdint>
#include <wx/string.h>

// Absolute and normalised ("." and ".." removed), relative paths taken from
// baseFolder (empty: the working directory); empty for an empty path.
wxString NormalizeDatabasePath(const wxString& path, const wxString& baseFolder = wxString());

// FNV-1a 64 over the UTF-16 code units of text, one step per unit.
uint64_t HashUtf16Units(const wxString& text);

// The real path of a database (links and "." / ".." resolved; the file itself
// need not exist yet), from which its lock is named.
wxString ResolveDatabaseRealPath(const wxString& path);

// "Quillmark" (never the program file's name), "_" and the hash of the lower-cased real path.
wxString GetDatabaseLockName(const wxString& databasePath);

// The file name of the lock: the lock name, "_" and the hash of the exact real
// path, so that paths differing only in letter case (different files here)
// never share a lock.
wxString GetDatabaseLockFileName(const wxString& databasePath);

// The hand-over socket of the instance holding databasePath's lock; the
// program and the update helper both name it here.
wxString GetInstanceSocketPath(const wxString& runtimeFolder, const wxString& databasePath);

// $XDG_RUNTIME_DIR when it is a folder only this user can enter, else the
// data folder.
wxString ChooseRuntimeFolder(const wxString& xdgRuntimeDir, const wxString& dataFolder);
