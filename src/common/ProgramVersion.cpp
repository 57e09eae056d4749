/*
 * Supplies the program version from QM_VERSION_STRING, a macro defined outside this source.
 */
#include "common/ProgramVersion.h"

const char* const kQuillmarkVersion = QM_VERSION_STRING;
