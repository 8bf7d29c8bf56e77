// Memory arenas: hunk, cache and zone inside the one heap block.
//
// Sizes are ints (the heap block is at most 2 GB); every rounding and free-space comparison
// is done in 64 bits so that a request near INT_MAX cannot wrap into a small or negative size.
#include "core/memory.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/sys.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

uint8_t* hunk_block = nullptr;
int hunk_total = 0;
int hunk_low_bytes = 0;
int hunk_high_bytes = 0;
int hunk_scratch_active = 0;
int hunk_scratch_mark = 0;

ZoneHeader* main_zone = nullptr;
CacheBlock cache_ring;

constexpr int ZONE_DEFAULT_SIZE = 0x100000;
constexpr int ZONE_MIN_BLOCK = 32;  // header, trailing marker, rounded to 8
constexpr int ZONE_MIN_SIZE = (int)sizeof(ZoneHeader) + ZONE_MIN_BLOCK;
constexpr int ZONE_MIN_FRAGMENT = 64;

static inline uint32_t Mem_Offset(const void* p)
{
    return (uint32_t)((const uint8_t*)p - hunk_block);
}

static inline int Hunk_FreeSpace()
{
    return hunk_total - hunk_low_bytes - hunk_high_bytes;
}

// ---------------------------------------------------------------------------------------
// Zone

static inline ZoneBlock* ZB(uint32_t offset)
{
    return (ZoneBlock*)(hunk_block + offset);
}

static void Z_InitZone(ZoneHeader* zone, int size)
{
    ZoneBlock* block = (ZoneBlock*)(zone + 1);
    uint32_t first = Mem_Offset(block);

    zone->size = size;
    zone->blocklist.size = 0;
    zone->blocklist.tag = 1;  // never free, never merged
    zone->blocklist.mark = 0;
    zone->blocklist.next = first;
    zone->blocklist.prev = first;
    zone->blocklist.pad = 0;
    zone->rover = first;

    block->size = size - (int)sizeof(ZoneHeader);
    block->tag = 0;
    block->mark = ZONEID;
    block->next = Mem_Offset(&zone->blocklist);
    block->prev = block->next;
    block->pad = 0;
}

void* Z_TagMalloc(int size, int tag)
{
    if (!tag) {
        Con_Message("Z_TagMalloc: tried to use a 0 tag\n");
        return nullptr;
    }
    // A negative request, or one whose block size would pass INT_MAX, fits nowhere.
    if (size < 0 || size > INT_MAX - 35)
        return nullptr;
    size = (size + 35) & ~7;  // header, trailing marker, 8-byte granularity

    ZoneBlock* base = ZB(main_zone->rover);
    ZoneBlock* scan = base;
    ZoneBlock* start = ZB(base->prev);
    do {
        if (scan == start)
            return nullptr;  // scanned the whole ring
        if (scan->tag)
            base = scan = ZB(scan->next);
        else
            scan = ZB(scan->next);
    } while (base->tag || base->size < size);

    int extra = base->size - size;
    if (extra > ZONE_MIN_FRAGMENT) {
        ZoneBlock* rest = (ZoneBlock*)((uint8_t*)base + size);
        rest->size = extra;
        rest->tag = 0;
        rest->mark = ZONEID;
        rest->pad = 0;
        rest->prev = Mem_Offset(base);
        rest->next = base->next;
        ZB(rest->next)->prev = Mem_Offset(rest);
        base->next = Mem_Offset(rest);
        base->size = size;
    }

    base->tag = tag;
    main_zone->rover = base->next;
    base->mark = ZONEID;
    int32_t trailer = ZONEID;
    memcpy((uint8_t*)base + base->size - 4, &trailer, 4);
    return base + 1;
}

void* Z_Malloc(int size)
{
    void* buf = Z_TagMalloc(size, 1);
    if (!buf)
        Sys_FatalError("Z_Malloc: failed on allocation of %i bytes", size);
    memset(buf, 0, size);
    return buf;
}

// A block link is sound when it names the sentinel or an aligned place inside the zone.
static bool Z_LinkInZone(uint32_t link, uint32_t first, uint32_t end)
{
    if (link == Mem_Offset(&main_zone->blocklist))
        return true;
    return link >= first && link + sizeof(ZoneBlock) <= end && (link - first) % 8 == 0;
}

// The header of the zone block whose data starts at ptr, or null when ptr is not such an
// address: outside the zone, off the 8-byte block grid, without ZONEID, or with links that
// its neighbours do not return. Nothing outside the zone is read.
static ZoneBlock* Z_BlockOf(void* ptr, bool* freed)
{
    uintptr_t p = (uintptr_t)ptr;
    uintptr_t zone = (uintptr_t)main_zone;
    uintptr_t first = zone + sizeof(ZoneHeader);
    uintptr_t end = zone + (uint32_t)main_zone->size;
    if (p < first + sizeof(ZoneBlock) || p > end - (ZONE_MIN_BLOCK - sizeof(ZoneBlock)))
        return nullptr;
    uintptr_t b = p - sizeof(ZoneBlock);
    if ((b - first) % 8)
        return nullptr;

    ZoneBlock* block = (ZoneBlock*)b;
    if (block->mark != ZONEID)
        return nullptr;
    if (block->tag == 0) {
        *freed = true;
        return block;
    }
    uint32_t self = Mem_Offset(block);
    uint32_t first_ofs = Mem_Offset((void*)first);
    uint32_t end_ofs = Mem_Offset((void*)end);
    if (!Z_LinkInZone(block->next, first_ofs, end_ofs) || !Z_LinkInZone(block->prev, first_ofs, end_ofs))
        return nullptr;
    if (ZB(block->next)->prev != self || ZB(block->prev)->next != self)
        return nullptr;
    return block;
}

void Z_Free(void* ptr)
{
    if (!ptr) {
        Con_Message("Z_Free: Null pointer error\n");
        return;
    }
    bool freed = false;
    ZoneBlock* block = Z_BlockOf(ptr, &freed);
    if (!block) {
        Con_DevMessage("Z_Free: freed a pointer without ZONEID\n");
        return;
    }
    if (freed)
        Sys_FatalError("Z_Free: freed a freed pointer");

    block->tag = 0;

    ZoneBlock* other = ZB(block->prev);
    if (!other->tag) {
        other->size += block->size;
        other->next = block->next;
        ZB(other->next)->prev = Mem_Offset(other);
        if (main_zone->rover == Mem_Offset(block))
            main_zone->rover = Mem_Offset(other);
        block = other;
    }

    other = ZB(block->next);
    if (!other->tag) {
        block->size += other->size;
        block->next = other->next;
        ZB(block->next)->prev = Mem_Offset(block);
        if (main_zone->rover == Mem_Offset(other))
            main_zone->rover = Mem_Offset(block);
    }
}

int Z_TagOf(void* ptr)
{
    bool freed = false;
    ZoneBlock* block = Z_BlockOf(ptr, &freed);
    if (!block)
        return -1;
    return freed ? 0 : block->tag;
}

// ---------------------------------------------------------------------------------------
// Cache

// The owners of cache blocks, by slot (0 is never used). A slot is taken when a handle gets
// a block and given back when the handle is emptied; relocation keeps it.
static std::vector<CacheUser*> cache_users;
static std::vector<uint32_t> cache_free_slots;

static uint32_t Cache_TakeSlot(CacheUser* user)
{
    uint32_t slot;
    if (!cache_free_slots.empty()) {
        slot = cache_free_slots.back();
        cache_free_slots.pop_back();
        cache_users[slot] = user;
    } else {
        slot = (uint32_t)cache_users.size();
        cache_users.push_back(user);
    }
    user->slot = slot;
    return slot;
}

static void Cache_GiveBackSlot(uint32_t slot)
{
    cache_users[slot]->slot = 0;
    cache_users[slot] = nullptr;
    cache_free_slots.push_back(slot);
}

static inline CacheBlock* CB(uint32_t offset)
{
    return offset == CACHE_RING ? &cache_ring : (CacheBlock*)(hunk_block + offset);
}

static inline uint32_t CO(const CacheBlock* block)
{
    return block == &cache_ring ? CACHE_RING : Mem_Offset(block);
}

static inline CacheBlock* Cache_BlockOf(const CacheUser* user)
{
    return (CacheBlock*)user->data - 1;
}

static void Cache_MakeLRU(CacheBlock* cs)
{
    if (cs->use_next != CACHE_NO_LINK || cs->use_prev != CACHE_NO_LINK)
        Sys_FatalError("Cache_MakeLRU: active link");
    uint32_t self = CO(cs);
    CB(cache_ring.use_next)->use_prev = self;
    cs->use_next = cache_ring.use_next;
    cs->use_prev = CACHE_RING;
    cache_ring.use_next = self;
}

static void Cache_UnlinkLRU(CacheBlock* cs)
{
    if (cs->use_next == CACHE_NO_LINK || cs->use_prev == CACHE_NO_LINK)
        Sys_FatalError("Cache_UnlinkLRU: NULL link");
    CB(cs->use_next)->use_prev = cs->use_prev;
    CB(cs->use_prev)->use_next = cs->use_next;
    cs->use_next = cs->use_prev = CACHE_NO_LINK;
}

// Takes the block out of both rings; its owner is not told.
static void Cache_UnlinkBlock(CacheBlock* cs)
{
    CB(cs->prev)->next = cs->next;
    CB(cs->next)->prev = cs->prev;
    cs->next = cs->prev = CACHE_NO_LINK;
    Cache_UnlinkLRU(cs);
}

// Writes a cleared header at place and links it in front of `before` in address order.
static CacheBlock* Cache_PlaceBlock(uint8_t* place, int size, CacheBlock* before)
{
    CacheBlock* cs = (CacheBlock*)place;
    memset(cs, 0, sizeof *cs);
    cs->size = size;
    cs->use_prev = cs->use_next = CACHE_NO_LINK;
    cs->next = CO(before);
    cs->prev = before->prev;
    CB(before->prev)->next = CO(cs);
    before->prev = CO(cs);
    Cache_MakeLRU(cs);
    return cs;
}

// Finds room for a block of size bytes between the hunk ends, lowest gap first. With
// not_at_bottom set (relocation) the gap in front of the first block is never used.
static CacheBlock* Cache_TryAlloc(int size, int not_at_bottom)
{
    uint8_t* candidate = hunk_block + hunk_low_bytes;

    if (cache_ring.next == CACHE_RING && !not_at_bottom) {
        if (Hunk_FreeSpace() < size)
            Sys_FatalError("Cache_TryAlloc: %i is greater then free hunk", size);
        return Cache_PlaceBlock(candidate, size, &cache_ring);
    }

    uint32_t first = cache_ring.next;
    for (uint32_t link = first; link != CACHE_RING;) {
        CacheBlock* cs = CB(link);
        if (!not_at_bottom || link != first) {
            if ((uint8_t*)cs - candidate >= size)
                return Cache_PlaceBlock(candidate, size, cs);
        }
        candidate = (uint8_t*)cs + cs->size;
        link = cs->next;
    }

    if (hunk_block + hunk_total - hunk_high_bytes - candidate >= size)
        return Cache_PlaceBlock(candidate, size, &cache_ring);
    return nullptr;
}

void* Cache_Get(CacheUser* user)
{
    if (!user->data)
        return nullptr;
    CacheBlock* cs = Cache_BlockOf(user);
    Cache_UnlinkLRU(cs);
    Cache_MakeLRU(cs);
    return user->data;
}

void Cache_Free(CacheUser* user)
{
    if (!user->data)
        Sys_FatalError("Cache_Free: not allocated");
    CacheBlock* cs = Cache_BlockOf(user);
    uint32_t slot = cs->user;
    Cache_UnlinkBlock(cs);
    user->data = nullptr;
    Cache_GiveBackSlot(slot);
}

// Moves a block to another place between the hunk ends, or evicts it when none fits.
// Returns the new block, or null after an eviction.
static CacheBlock* Cache_Relocate(CacheBlock* cs)
{
    CacheUser* user = cache_users[cs->user];
    CacheBlock* moved = Cache_TryAlloc(cs->size, 1);
    if (!moved) {
        Cache_Free(user);
        return nullptr;
    }
    memcpy(moved + 1, cs + 1, cs->size - sizeof(CacheBlock));
    moved->user = cs->user;
    memcpy(moved->name, cs->name, sizeof moved->name);
    Cache_UnlinkBlock(cs);
    user->data = moved + 1;
    return moved;
}

static void Cache_ClearBelow(int new_low)
{
    while (cache_ring.next != CACHE_RING) {
        CacheBlock* cs = CB(cache_ring.next);
        if ((uint8_t*)cs >= hunk_block + new_low)
            return;
        Cache_Relocate(cs);
    }
}

static void Cache_ClearAbove(int new_high)
{
    CacheBlock* relocated = nullptr;
    while (cache_ring.prev != CACHE_RING) {
        CacheBlock* cs = CB(cache_ring.prev);
        if ((uint8_t*)cs + cs->size <= hunk_block + hunk_total - new_high)
            return;
        if (cs == relocated)
            Cache_Free(cache_users[cs->user]);  // it could only go to the end again
        else
            relocated = Cache_Relocate(cs);
    }
}

void Cache_Flush_f()
{
    while (cache_ring.next != CACHE_RING)
        Cache_Free(cache_users[CB(cache_ring.next)->user]);
}

void Cache_ReportSize()
{
    Con_DevMessage("%4.1f megabyte data cache\n", Hunk_FreeSpace() / 1048576.0);
}

void* Cache_Alloc(CacheUser* user, int size, const char* name)
{
    if (user->data)
        Sys_FatalError("Cache_Alloc: allready allocated");
    if (size <= 0)
        Sys_FatalError("Cache_Alloc: size %i", size);
    // A block size past INT_MAX is larger than any heap block.
    if (size > INT_MAX - 55)
        Sys_FatalError("Cache_TryAlloc: %i is greater then free hunk", size);
    const int request = size;
    size = (size + 55) & ~15;  // header, 16-byte granularity

    CacheBlock* cs;
    while (!(cs = Cache_TryAlloc(size, 0))) {
        if (cache_ring.use_prev == CACHE_RING)
            Sys_FatalError("Cache_Alloc: out of memory");
        Cache_Free(cache_users[CB(cache_ring.use_prev)->user]);  // least recently used
    }
    // The caller fills what it asked for; the round-up behind it is cleared, so that a block
    // holds the same bytes whatever the memory held before.
    uint8_t* const data = (uint8_t*)(cs + 1);
    memset(data + request, 0, (size_t)(size - (int)sizeof(CacheBlock) - request));

    for (int i = 0; i < 15 && name[i]; i++)
        cs->name[i] = name[i];
    user->data = cs + 1;
    cs->user = Cache_TakeSlot(user);
    return Cache_Get(user);
}

// ---------------------------------------------------------------------------------------
// Hunk

// Header plus the size rounded up to 16, in 64 bits.
static inline int64_t Hunk_BlockSize(int size)
{
    return (((int64_t)size + 15) & ~(int64_t)15) + (int64_t)sizeof(HunkHeader);
}

// The figure a failure message reports: the block size, or the request itself when the
// block size does not fit an int.
static inline int Hunk_ReportedSize(int64_t block_size, int size)
{
    return block_size <= INT_MAX ? (int)block_size : size;
}

// Writes the header of a block of `size` bytes and zero-fills the rest of it; with `kept`
// the first `kept` bytes behind the header are left as they are (the caller writes them at
// once), and only the round-up behind them is cleared.
static void Hunk_WriteHeader(HunkHeader* h, int size, const char* name, int kept = 0)
{
    memset(h, 0, sizeof *h);
    memset((uint8_t*)(h + 1) + kept, 0, (size_t)(size - (int)sizeof *h - kept));
    h->sentinel = HUNK_SENTINEL;
    h->size = size;
    for (int i = 0; i < 8 && name[i]; i++)
        h->name[i] = name[i];
}

static void* Hunk_AllocLow(int size, const char* name, int kept)
{
    if (size < 0)
        Sys_FatalError("Hunk_AllocName: bad size: %i", size);
    int64_t block_size = Hunk_BlockSize(size);
    if (Hunk_FreeSpace() < block_size)
        Sys_FatalError("Hunk_AllocName: failed on %i bytes", Hunk_ReportedSize(block_size, size));

    HunkHeader* h = (HunkHeader*)(hunk_block + hunk_low_bytes);
    hunk_low_bytes += (int)block_size;
    Cache_ClearBelow(hunk_low_bytes);
    Hunk_WriteHeader(h, (int)block_size, name, kept);
    return h + 1;
}

void* Hunk_AllocName(int size, const char* name)
{
    return Hunk_AllocLow(size, name, 0);
}

void* Hunk_AllocNameNoZero(int size, const char* name)
{
    return Hunk_AllocLow(size, name, size);
}

void* Hunk_AllocUnnamed(int size)
{
    return Hunk_AllocName(size, "unknown");
}

int Hunk_LowMark()
{
    return hunk_low_bytes;
}

static void Hunk_ReleaseLow(int mark, bool clear)
{
    if (mark < 0 || mark > hunk_low_bytes)
        Sys_FatalError("Hunk_FreeToLowMark: bad mark %i", mark);
    if (clear)
        memset(hunk_block + mark, 0, hunk_low_bytes - mark);
    hunk_low_bytes = mark;
}

void Hunk_FreeToLowMark(int mark)
{
    Hunk_ReleaseLow(mark, true);
}

// What lies between the hunk's ends is never read before it is handed out again: the hunk's
// allocations zero-fill what they give (or give it to a caller that writes every byte), and
// each cache owner writes its whole block. A release that is not read back itself can
// therefore leave the bytes as they are.
void Hunk_FreeToLowMarkNoZero(int mark)
{
    Hunk_ReleaseLow(mark, false);
}

static void Hunk_DropScratch()
{
    if (hunk_scratch_active) {
        hunk_scratch_active = 0;
        Hunk_FreeToHighMark(hunk_scratch_mark);
    }
}

// Lets the scratch block go as Hunk_DropScratch does, except that the bytes from `from` to
// `to` (offsets in the heap block) are left as they are: a new scratch block hands them over
// to a caller that writes them at once.
static void Hunk_DropScratchKeeping(int64_t from, int64_t to)
{
    if (!hunk_scratch_active)
        return;
    hunk_scratch_active = 0;
    const int64_t start = hunk_total - hunk_high_bytes, end = hunk_total - hunk_scratch_mark;
    if (from < start)
        from = start;
    if (to > end)
        to = end;
    if (from >= to) {
        Hunk_FreeToHighMark(hunk_scratch_mark);
        return;
    }
    memset(hunk_block + start, 0, (size_t)(from - start));
    memset(hunk_block + to, 0, (size_t)(end - to));
    hunk_high_bytes = hunk_scratch_mark;
}

int Hunk_HighUsage()
{
    Hunk_DropScratch();
    return hunk_high_bytes;
}

void Hunk_FreeToHighMark(int mark)
{
    Hunk_DropScratch();
    if (mark < 0 || mark > hunk_high_bytes)
        Sys_FatalError("Hunk_FreeToHighMark: bad mark %i", mark);
    memset(hunk_block + hunk_total - hunk_high_bytes, 0, hunk_high_bytes - mark);
    hunk_high_bytes = mark;
}

static void* Hunk_AllocHigh(int size, const char* name, int kept)
{
    if (size < 0)
        Sys_FatalError("Hunk_HighAllocName: bad size: %i", size);
    Hunk_DropScratch();

    int64_t block_size = Hunk_BlockSize(size);
    if (Hunk_FreeSpace() < block_size) {
        Con_Message("Hunk_HighAlloc: failed on %i bytes\n", Hunk_ReportedSize(block_size, size));
        return nullptr;
    }

    hunk_high_bytes += (int)block_size;
    Cache_ClearAbove(hunk_high_bytes);
    HunkHeader* h = (HunkHeader*)(hunk_block + hunk_total - hunk_high_bytes);
    Hunk_WriteHeader(h, (int)block_size, name, kept);
    return h + 1;
}

void* Hunk_HighAllocName(int size, const char* name)
{
    return Hunk_AllocHigh(size, name, 0);
}

static void* Hunk_Scratch(int size, int keep)
{
    if (size <= INT_MAX - 15)
        size = (size + 15) & ~15;  // larger requests fail in Hunk_AllocHigh
    // A new scratch block takes the place of the one before it: what it hands over uncleared
    // need not be cleared as the old one goes (when the new one fits).
    int64_t kept_from = 0, kept_to = 0;
    if (hunk_scratch_active && keep > 0) {
        const int64_t block = Hunk_BlockSize(size);
        if (block <= (int64_t)Hunk_FreeSpace() + hunk_high_bytes - hunk_scratch_mark) {
            kept_from = hunk_total - hunk_scratch_mark - block + (int64_t)sizeof(HunkHeader);
            kept_to = kept_from + (keep < size ? keep : size);
        }
    }
    Hunk_DropScratchKeeping(kept_from, kept_to);
    hunk_scratch_mark = Hunk_HighUsage();
    void* buf = Hunk_AllocHigh(size, "temp", keep < size ? keep : size);
    hunk_scratch_active = 1;
    return buf;
}

void* Hunk_ScratchAlloc(int size)
{
    return Hunk_Scratch(size, 0);
}

void* Hunk_ScratchAllocNoZero(int size)
{
    return Hunk_Scratch(size, size);
}

void Hunk_Check()
{
    int64_t offset = 0;
    while (offset < hunk_low_bytes) {
        if (offset + (int64_t)sizeof(HunkHeader) > hunk_total)
            Sys_FatalError("Hunk_Check: bad size");
        HunkHeader h;
        memcpy(&h, hunk_block + offset, sizeof h);
        if (h.sentinel != HUNK_SENTINEL)
            Sys_FatalError("Hunk_Check: trahsed sentinal");
        if (h.size < 16 || offset + h.size > hunk_total)
            Sys_FatalError("Hunk_Check: bad size");
        offset += h.size;
    }
}

// ---------------------------------------------------------------------------------------
// Set-up and the general heap

void Memory_Init(void* base, int size)
{
    hunk_block = (uint8_t*)base;
    hunk_total = size;
    hunk_low_bytes = 0;
    hunk_high_bytes = 0;
    hunk_scratch_active = 0;
    hunk_scratch_mark = 0;

    memset(&cache_ring, 0, sizeof cache_ring);
    cache_ring.prev = cache_ring.next = CACHE_RING;
    cache_ring.use_prev = cache_ring.use_next = CACHE_RING;
    cache_users.assign(1, nullptr);
    cache_users.reserve(1024);
    cache_free_slots.clear();
    cache_free_slots.reserve(1024);
    Cmd_AddCommand("flush", Cache_Flush_f);

    int64_t zone_size = ZONE_DEFAULT_SIZE;
    int p = COM_FindArg("-zone");
    if (p) {
        if (p >= com_arg_count - 1)
            Sys_FatalError("Memory_Init: you must specify a size in KB after -zone");
        int64_t kb = COM_Atoi(com_arg_list[p + 1]);
        if (kb > INT_MAX / 1024)
            kb = INT_MAX / 1024;
        else if (kb < INT_MIN / 1024)
            kb = INT_MIN / 1024;
        zone_size = kb * 1024;
    }
    // A zone holds at least its header and one block; a negative size fails in the hunk.
    if (zone_size >= 0 && zone_size < ZONE_MIN_SIZE)
        zone_size = ZONE_MIN_SIZE;

    main_zone = (ZoneHeader*)Hunk_AllocName((int)zone_size, "zone");
    Z_InitZone(main_zone, (int)zone_size);
}

void* Mem_AllocOrDie(int size)
{
    void* p = size >= 0 ? malloc(size ? (size_t)size : 1) : nullptr;
    if (!p)
        Sys_FatalError("Not enough memory free; check disk space");
    return p;
}
