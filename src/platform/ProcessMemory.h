// The process's own memory: freed heap memory given back to the system.
#pragma once

namespace ProcessMemory
{
// The allocator keeps freed blocks for later; after a large note's work has
// freed tens of MB (conversions, the wrap's layouts), this gives the free
// pages back, so that they do not stay resident.
void ReturnFreedMemory();
} // namespace ProcessMemory
