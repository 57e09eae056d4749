// md4c's HTML5 named-entity table, exported by libmd4c-html. The name passed
// is the whole entity, ampersand and semicolon included.
#pragma once

#include <cstddef>

extern "C"
{
    struct ENTITY
    {
        const char* name;
        unsigned codepoints[2];
    };

    const struct ENTITY* entity_lookup(const char* name, size_t name_size);
}
