// The running program's version (the project's version). It is alone in its
// source file, so that a test program can be linked with another version.
#pragma once

extern const char* const kQuillmarkVersion;
