// Memory arenas: the hunk (named allocations from both ends of the heap block, released
// back to marks), the cache (evictable blocks between the hunk ends) and the zone (small
// individually freed blocks inside a hunk allocation).
//
// The block headers keep their documented sizes on 64-bit builds: links between blocks are
// stored as 32-bit offsets from the start of the heap block.
#pragma once

#include <cstdint>

// The owner's handle to cached data: the data's address, or null when the data is not in
// the cache (never loaded, evicted or flushed). Read the data only through Cache_Get.
struct CacheUser {
    void* data = nullptr;
    uint32_t slot = 0;  // the handle's registration with the cache, 0 until first use
};

void Memory_Init(void* base, int size);

// Zone
void* Z_Malloc(int size);
void* Z_TagMalloc(int size, int tag);
void Z_Free(void* ptr);

// Hunk
void* Hunk_AllocName(int size, const char* name);
void* Hunk_AllocUnnamed(int size);
int Hunk_LowMark();
void Hunk_FreeToLowMark(int mark);
int Hunk_HighUsage();
void Hunk_FreeToHighMark(int mark);
void* Hunk_HighAllocName(int size, const char* name);
void* Hunk_ScratchAlloc(int size);
void Hunk_Check();

// Cache
void* Cache_Alloc(CacheUser* user, int size, const char* name);
void* Cache_Get(CacheUser* user);
void Cache_Free(CacheUser* user);
void Cache_ReportSize();
void Cache_Flush_f();

// General heap
void* Mem_AllocOrDie(int size);

// Hunk state
extern uint8_t* hunk_block;
extern int hunk_total;
extern int hunk_low_bytes;
extern int hunk_high_bytes;
extern int hunk_scratch_active;
extern int hunk_scratch_mark;
