// One md4c run over UTF-8 text with the given callbacks (ABI version 0, no
// debug log); -1 when the text is too long for md4c's 32-bit sizes.
#pragma once

#include <cstring>
#include <md4c.h>
#include <string_view>

namespace Md4c
{
struct Callbacks
{
    int (*enterBlock)(MD_BLOCKTYPE, void*, void*);
    int (*leaveBlock)(MD_BLOCKTYPE, void*, void*);
    int (*enterSpan)(MD_SPANTYPE, void*, void*);
    int (*leaveSpan)(MD_SPANTYPE, void*, void*);
    int (*text)(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*);
};

inline int Parse(std::string_view text, unsigned flags, const Callbacks& callbacks, void* user)
{
    if (text.size() > 0xFFFFFFFFull)
        return -1;
    MD_PARSER parser;
    std::memset(&parser, 0, sizeof parser);
    parser.abi_version = 0;
    parser.flags = flags;
    parser.enter_block = callbacks.enterBlock;
    parser.leave_block = callbacks.leaveBlock;
    parser.enter_span = callbacks.enterSpan;
    parser.leave_span = callbacks.leaveSpan;
    parser.text = callbacks.text;
    static const char empty = '\0';
    return md_parse(text.empty() ? &empty : text.data(), static_cast<MD_SIZE>(text.size()), &parser, user);
}
} // namespace Md4c
