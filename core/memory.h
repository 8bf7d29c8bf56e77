// Memory arenas: the hunk (named allocations from both ends of the heap block, released
// back to marks), the cache (evictable blocks between the hunk ends) and the zone (small
// individually freed blocks inside a hunk allocation).
//
// The block headers keep their documented sizes on 64-bit builds: links between blocks are
// stored as 32-bit byte offsets from the start of the heap block (hunk_block). The heap
// block is at most 2 GB, so no real offset reaches the reserved values below. The heap base
// handed to Memory_Init should be 16-byte aligned (malloc's blocks are).
#pragma once

#include <cstdint>

// The owner's handle to cached data: the data's address, or null when the data is not in
// the cache (never loaded, evicted or flushed). Read the data only through Cache_Get.
struct CacheUser {
    void* data = nullptr;
    // The handle's entry in the cache's user table while it holds a block (the block header
    // names its owner by this number); 0 while the handle is empty.
    uint32_t slot = 0;
};

// In front of every hunk allocation.
struct HunkHeader {
    int32_t sentinel;  // HUNK_SENTINEL
    int32_t size;      // the whole allocation, header included
    char name[8];      // not zero-terminated when the name has 8 or more characters
};
constexpr int32_t HUNK_SENTINEL = 0x1DF001ED;

// In front of every zone block. The last 4 bytes of an allocated block hold ZONEID too.
constexpr int32_t ZONEID = 0x1D4A11;
struct ZoneBlock {
    int32_t size;  // the whole block, header and trailing marker included
    int32_t tag;   // 0 = free
    int32_t mark;  // ZONEID
    uint32_t next; // offset of the next block in address order (the ring closes through the sentinel)
    uint32_t prev; // offset of the previous block
    int32_t pad;
};

// At the start of the zone; the first real block follows it.
struct ZoneHeader {
    int32_t size;        // the whole zone, this header included
    ZoneBlock blocklist; // ring sentinel: size 0, tag 1, mark 0, never free
    uint32_t rover;      // offset of the block where the next search starts
};

// In front of every cache block.
struct CacheBlock {
    int32_t size;      // the whole block, header included, a multiple of 16
    uint32_t user;     // the owner's slot in the cache's user table
    char name[16];
    uint32_t prev, next;          // ring of all blocks in address order
    uint32_t use_prev, use_next;  // ring in order of use; most recent follows the head
};
constexpr uint32_t CACHE_RING = 0xFFFFFFFFu;     // the offset that stands for cache_ring
constexpr uint32_t CACHE_NO_LINK = 0xFFFFFFFEu;  // a use link of a block outside the use ring

static_assert(sizeof(HunkHeader) == 16);
static_assert(sizeof(ZoneBlock) == 24);
static_assert(sizeof(ZoneHeader) == 32);
static_assert(sizeof(CacheBlock) == 40);

void Memory_Init(void* base, int size);

// Zone
void* Z_Malloc(int size);
void* Z_TagMalloc(int size, int tag);
void Z_Free(void* ptr);
// The tag of the allocated zone block whose data starts at ptr; 0 for a freed block, -1 when
// ptr is no zone block's data.
int Z_TagOf(void* ptr);

// Hunk
void* Hunk_AllocName(int size, const char* name);
// Hunk_AllocName for a caller that writes all `size` bytes at once: those bytes are handed
// over as they are, not zero-filled (the block's round-up behind them still is).
void* Hunk_AllocNameNoZero(int size, const char* name);
void* Hunk_AllocUnnamed(int size);
int Hunk_LowMark();
void Hunk_FreeToLowMark(int mark);
// Hunk_FreeToLowMark that leaves the released bytes as they are, for the release of a whole
// level: whatever is later handed out from them is cleared (or wholly written) at hand-out.
void Hunk_FreeToLowMarkNoZero(int mark);
int Hunk_HighUsage();
void Hunk_FreeToHighMark(int mark);
void* Hunk_HighAllocName(int size, const char* name);
void* Hunk_ScratchAlloc(int size);
// Hunk_ScratchAlloc whose `size` bytes are not zero-filled, for a caller that writes them all
// at once (the file loader reading into it).
void* Hunk_ScratchAllocNoZero(int size);
void Hunk_Check();

// Cache
void* Cache_Alloc(CacheUser* user, int size, const char* name);
void* Cache_Get(CacheUser* user);
void Cache_Free(CacheUser* user);
void Cache_ReportSize();
void Cache_Flush_f();

// General heap: malloc that ends the program when it fails; release with free().
void* Mem_AllocOrDie(int size);

// Hunk state
extern uint8_t* hunk_block;
extern int hunk_total;
extern int hunk_low_bytes;
extern int hunk_high_bytes;
extern int hunk_scratch_active;
extern int hunk_scratch_mark;

// The zone (a hunk allocation made by Memory_Init) and the head of both cache rings.
extern ZoneHeader* main_zone;
extern CacheBlock cache_ring;
