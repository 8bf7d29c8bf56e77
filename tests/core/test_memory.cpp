// Memory arenas: zone, hunk (both ends, marks, scratch block) and cache (LRU, relocation,
// eviction, flush).
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kZoneHunk = 0x100000 + 16;  // the default zone with its hunk header
constexpr int kZoneFree = 0x100000 - 32;  // its first block: the zone less its header
constexpr int kGuard = 256;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kGarbage = 0xCD;

// A heap block with guard bytes on both sides, filled with garbage before Memory_Init so
// that zero-filling is seen.
class TestHeap {
public:
    explicit TestHeap(int size) : size_(size)
    {
        raw_ = static_cast<uint8_t*>(aligned_alloc(16, (size + 2 * kGuard + 15) & ~15));
        memset(raw_, kGuardByte, kGuard);
        memset(raw_ + kGuard, kGarbage, size);
        memset(raw_ + kGuard + size, kGuardByte, kGuard);
    }
    ~TestHeap() { free(raw_); }
    TestHeap(const TestHeap&) = delete;
    TestHeap& operator=(const TestHeap&) = delete;

    uint8_t* base() const { return raw_ + kGuard; }
    int size() const { return size_; }
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuard; i++)
            if (raw_[i] != kGuardByte || raw_[kGuard + size_ + i] != kGuardByte)
                return false;
        return true;
    }

private:
    uint8_t* raw_;
    int size_;
};

ZoneBlock* BlockAt(uint32_t offset)
{
    return reinterpret_cast<ZoneBlock*>(hunk_block + offset);
}

ZoneBlock* BlockOf(void* data)
{
    return reinterpret_cast<ZoneBlock*>(data) - 1;
}

uint32_t OffsetOf(const void* p)
{
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - hunk_block);
}

CacheBlock* CacheBlockOf(const CacheUser& user)
{
    return static_cast<CacheBlock*>(user.data) - 1;
}

bool AllBytes(const void* p, int n, uint8_t value)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + n, [value](uint8_t x) { return x == value; });
}

// Data written by a test into its allocations, checked later: proves that nothing else
// wrote into them.
struct Filled {
    void* data;
    int size;
    uint8_t value;
    bool Intact() const { return AllBytes(data, size, value); }
};

Filled Fill(void* data, int size, uint8_t value)
{
    memset(data, value, size);
    return {data, size, value};
}

// Memory_Init registers the console command flush, whose record is a hunk block in front of
// the zone. The layout tests measure the arenas alone: flush is registered already.
CommandRecord flush_registered = {nullptr, "flush", Cache_Flush_f};

class MemoryTest : public testing::Test {
protected:
    MemoryTest()
    {
        command_list = &flush_registered;
        cvar_list = nullptr;
    }

    // A heap with the default zone and `room` bytes between the hunk ends.
    void Init(int room)
    {
        if (heap_) {
            EXPECT_TRUE(heap_->GuardsIntact()) << "bytes written outside the heap block";
        }
        heap_ = std::make_unique<TestHeap>(kZoneHunk + room);
        Memory_Init(heap_->base(), heap_->size());
    }

    void TearDown() override
    {
        if (heap_) {
            EXPECT_TRUE(heap_->GuardsIntact()) << "bytes written outside the heap block";
        }
    }

    // Walks the zone ring: links agree both ways, blocks lie back to back and fill the zone,
    // every header holds ZONEID (allocated blocks at their end too), no two free blocks
    // touch, and the rover names a block of the ring.
    void ExpectZoneSound()
    {
        ZoneBlock* sentinel = &main_zone->blocklist;
        uint32_t sentinel_ofs = OffsetOf(sentinel);
        uint32_t expected = OffsetOf(main_zone + 1);
        uint32_t prev = sentinel_ofs;
        bool prev_free = false;
        bool rover_seen = main_zone->rover == sentinel_ofs;
        int64_t total = 0;
        for (uint32_t o = sentinel->next; o != sentinel_ofs;) {
            ZoneBlock* b = BlockAt(o);
            ASSERT_EQ(o, expected);
            ASSERT_EQ(b->prev, prev);
            ASSERT_EQ(b->mark, ZONEID);
            ASSERT_GE(b->size, 32);
            ASSERT_EQ(b->size % 8, 0);
            if (b->tag) {
                int32_t trailer;
                memcpy(&trailer, reinterpret_cast<uint8_t*>(b) + b->size - 4, 4);
                ASSERT_EQ(trailer, ZONEID);
            } else {
                ASSERT_FALSE(prev_free) << "two free blocks touch";
            }
            prev_free = b->tag == 0;
            rover_seen |= main_zone->rover == o;
            total += b->size;
            expected = o + b->size;
            prev = o;
            o = b->next;
        }
        EXPECT_EQ(sentinel->prev, prev);
        EXPECT_EQ(total, main_zone->size - 32);
        EXPECT_TRUE(rover_seen) << "the rover is not a block of the ring";
    }

    // Number of blocks in the zone ring.
    int ZoneBlockCount()
    {
        int n = 0;
        uint32_t sentinel_ofs = OffsetOf(&main_zone->blocklist);
        for (uint32_t o = main_zone->blocklist.next; o != sentinel_ofs; o = BlockAt(o)->next)
            n++;
        return n;
    }

    std::unique_ptr<TestHeap> heap_;
};

// ---------------------------------------------------------------------------------------
// Zone

TEST_F(MemoryTest, ZoneStartsAsOneFreeBlockBehindItsHeader)
{
    Init(4096);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(main_zone), hunk_block + 16);
    EXPECT_EQ(main_zone->size, 0x100000);
    EXPECT_EQ(main_zone->blocklist.size, 0);
    EXPECT_EQ(main_zone->blocklist.tag, 1);
    EXPECT_EQ(main_zone->blocklist.mark, 0);
    ZoneBlock* first = reinterpret_cast<ZoneBlock*>(main_zone + 1);
    EXPECT_EQ(main_zone->rover, OffsetOf(first));
    EXPECT_EQ(first->size, kZoneFree);
    EXPECT_EQ(first->tag, 0);
    ExpectZoneSound();
}

TEST_F(MemoryTest, ZoneBlockSizeIsRequestPlusHeaderAndMarkerRoundedTo8)
{
    Init(4096);
    struct Case {
        int request, block;
    } cases[] = {{0, 32}, {1, 32}, {4, 32}, {5, 40}, {12, 40}, {13, 48}, {100, 128}, {1000, 1032}};
    std::vector<Filled> live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = Z_Malloc(c.request);
        EXPECT_EQ(BlockOf(p)->size, c.block);
        EXPECT_EQ(BlockOf(p)->tag, 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_TRUE(AllBytes(p, c.request, 0)) << "not zero-filled";
        live.push_back(Fill(p, c.request, 0x11));
    }
    ExpectZoneSound();
    for (const Filled& f : live)
        EXPECT_TRUE(f.Intact());
}

TEST_F(MemoryTest, ZoneReuseIsZeroFilled)
{
    Init(4096);
    void* p = Z_Malloc(200);
    memset(p, 0xEE, 200);
    Z_Free(p);
    void* q = Z_Malloc(200);
    EXPECT_EQ(q, p);
    EXPECT_TRUE(AllBytes(q, 200, 0));
}

// A zone whose only free block is a hole of hole_size bytes at its start, followed by one
// block that takes the rest. Returns the hole's data address.
void* MakeHole(int hole_size)
{
    void* hole = Z_Malloc(hole_size - 35);
    EXPECT_EQ(BlockOf(hole)->size, hole_size);
    void* rest = Z_Malloc(kZoneFree - hole_size - 35);
    EXPECT_EQ(BlockOf(rest)->size, kZoneFree - hole_size);
    Z_Free(hole);
    return hole;
}

TEST_F(MemoryTest, FreeBlockIsSplitOnlyWhenMoreThan64BytesRemain)
{
    struct Case {
        int spare;
        bool split;
    } cases[] = {{0, false}, {8, false}, {64, false}, {72, true}, {200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spare);
        Init(4096);
        void* hole = MakeHole(256);
        int blocks = ZoneBlockCount();
        void* p = Z_Malloc(256 - c.spare - 35);
        EXPECT_EQ(p, hole);
        EXPECT_EQ(BlockOf(p)->size, c.split ? 256 - c.spare : 256);
        EXPECT_EQ(ZoneBlockCount(), blocks + (c.split ? 1 : 0));
        if (c.split) {
            ZoneBlock* rest = BlockAt(BlockOf(p)->next);
            EXPECT_EQ(rest->size, c.spare);
            EXPECT_EQ(rest->tag, 0);
        }
        ExpectZoneSound();
    }
}

TEST_F(MemoryTest, FreeingMergesNeighboursInAnyOrder)
{
    // Three neighbours between used blocks, freed in every order, become one free block.
    int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        Init(4096);
        Filled before = Fill(Z_Malloc(40), 40, 0x21);
        void* mid[3] = {Z_Malloc(100), Z_Malloc(60), Z_Malloc(300)};
        Filled after = Fill(Z_Malloc(40), 40, 0x22);
        int span = BlockOf(mid[0])->size + BlockOf(mid[1])->size + BlockOf(mid[2])->size;
        for (int i : order) {
            Z_Free(mid[i]);
            ExpectZoneSound();
        }
        ZoneBlock* merged = BlockOf(mid[0]);
        EXPECT_EQ(merged->tag, 0);
        EXPECT_EQ(merged->size, span);
        EXPECT_EQ(merged->next, OffsetOf(BlockOf(after.data)));
        EXPECT_TRUE(before.Intact());
        EXPECT_TRUE(after.Intact());
        // The merged space is found again whole.
        Z_Free(after.data);
        Z_Free(before.data);
        EXPECT_EQ(ZoneBlockCount(), 1);
        ExpectZoneSound();
    }
}

TEST_F(MemoryTest, RoverFollowsTheBlockThatAbsorbsIt)
{
    // The rover merges into the block freed in front of it.
    Init(4096);
    Z_Malloc(64);
    Z_Malloc(64);
    void* c = Z_Malloc(64);
    EXPECT_EQ(main_zone->rover, BlockOf(c)->next);  // the free tail
    Z_Free(c);
    EXPECT_EQ(main_zone->rover, OffsetOf(BlockOf(c)));
    ExpectZoneSound();

    // The rover on a used block that merges into the free block before it.
    Init(4096);
    void* a = Z_Malloc(64);  // 96 bytes
    void* b = Z_Malloc(64);
    Z_Malloc(kZoneFree - 2 * 96 - 35);  // the rest: the rover wraps to the sentinel
    Z_Free(a);
    void* a2 = Z_Malloc(64);  // an exact refit of a leaves the rover on b
    EXPECT_EQ(a2, a);
    EXPECT_EQ(main_zone->rover, OffsetOf(BlockOf(b)));
    Z_Free(a2);
    Z_Free(b);
    EXPECT_EQ(main_zone->rover, OffsetOf(BlockOf(a)));
    EXPECT_EQ(BlockOf(a)->size, 192);
    ExpectZoneSound();
}

TEST_F(MemoryTest, SearchStartsAtTheRoverAndWrapsAround)
{
    Init(4096);
    void* hole = MakeHole(256);
    // The rover stands on the sentinel behind the last block; the search wraps to the hole.
    void* p = Z_Malloc(16);
    EXPECT_EQ(p, hole);
    // The rover now stands behind p; the next search finds the rest of the hole.
    void* q = Z_Malloc(16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q), reinterpret_cast<uint8_t*>(p) + 48);
    ExpectZoneSound();
}

TEST_F(MemoryTest, ZeroTagIsRefused)
{
    Init(4096);
    EXPECT_EQ(Z_TagMalloc(10, 0), nullptr);
    EXPECT_EQ(ZoneBlockCount(), 1);
    void* p = Z_TagMalloc(10, 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BlockOf(p)->tag, 7);
}

TEST_F(MemoryTest, RequestsThatFitNowhereFailWithoutTouchingTheZone)
{
    // Sizes near INT_MAX would wrap when rounded; negative sizes would make bogus blocks.
    int sizes[] = {kZoneFree - 34, 0x100000, 0x7FFFFFF0, INT_MAX - 35, INT_MAX - 34, INT_MAX, -1, -36, -1000, INT_MIN};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        Init(4096);
        void* keep = Z_Malloc(100);
        std::vector<uint8_t> snapshot(reinterpret_cast<uint8_t*>(main_zone),
                                      reinterpret_cast<uint8_t*>(main_zone) + main_zone->size);
        EXPECT_EQ(Z_TagMalloc(size, 1), nullptr);
        EXPECT_EQ(memcmp(snapshot.data(), main_zone, snapshot.size()), 0);
        EXPECT_FATAL(Z_Malloc(size), "Z_Malloc: failed on allocation of " + std::to_string(size) + " bytes");
        EXPECT_EQ(memcmp(snapshot.data(), main_zone, snapshot.size()), 0);
        Z_Free(keep);
        ExpectZoneSound();
    }
}

TEST_F(MemoryTest, ZoneFillsExactlyAndThenFails)
{
    Init(4096);
    void* all = Z_Malloc(kZoneFree - 35);
    EXPECT_EQ(BlockOf(all)->size, kZoneFree);
    EXPECT_FATAL(Z_Malloc(0), "Z_Malloc: failed on allocation of 0 bytes");
    Z_Free(all);
    EXPECT_NE(Z_Malloc(0), nullptr);
    ExpectZoneSound();
}

TEST_F(MemoryTest, FreeingTwiceIsFatal)
{
    Init(4096);
    void* a = Z_Malloc(10);
    void* b = Z_Malloc(10);
    Z_Free(a);
    EXPECT_FATAL(Z_Free(a), "Z_Free: freed a freed pointer");
    Z_Free(b);  // b merges into a and into the tail; its old header still says free
    EXPECT_FATAL(Z_Free(b), "Z_Free: freed a freed pointer");
}

TEST_F(MemoryTest, NullAndForeignPointersAreReportedAndLeftAlone)
{
    Init(4096);
    void* a = Z_Malloc(100);
    void* b = Z_Malloc(100);
    memset(a, 0x33, 100);

    // A fake header planted inside a's data: right marker and tag, links that lead nowhere.
    ZoneBlock fake = {64, 1, ZONEID, 12345678, 23456789, 0};
    memcpy(static_cast<uint8_t*>(a) + 8, &fake, sizeof fake);
    // A fake header whose links point back at a real block that does not point at it.
    ZoneBlock fake2 = {32, 1, ZONEID, OffsetOf(BlockOf(b)), OffsetOf(BlockOf(a)), 0};
    memcpy(static_cast<uint8_t*>(a) + 40, &fake2, sizeof fake2);

    auto outside = std::make_unique<uint8_t[]>(64);  // ASan sees any read before it
    int on_stack[16] = {};
    void* hunk_data = Hunk_AllocName(64, "other");
    uint8_t* zone_end = reinterpret_cast<uint8_t*>(main_zone) + main_zone->size;

    void* foreign[] = {
        outside.get(),
        on_stack,
        hunk_data,
        static_cast<uint8_t*>(hunk_data) + 64,  // just past the zone's hunk block too
        main_zone,
        &main_zone->blocklist + 1,  // the sentinel's "data"
        static_cast<uint8_t*>(a) + 1,
        static_cast<uint8_t*>(a) + 8,
        static_cast<uint8_t*>(a) + 8 + sizeof(ZoneBlock),
        static_cast<uint8_t*>(a) + 40 + sizeof(ZoneBlock),
        zone_end,
        zone_end - 4,
        hunk_block,
    };
    std::vector<uint8_t> snapshot(reinterpret_cast<uint8_t*>(main_zone), zone_end);
    Z_Free(nullptr);
    for (void* p : foreign)
        Z_Free(p);
    EXPECT_EQ(memcmp(snapshot.data(), main_zone, snapshot.size()), 0);
    ExpectZoneSound();
    Z_Free(a);
    Z_Free(b);
    EXPECT_EQ(ZoneBlockCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Hunk

TEST_F(MemoryTest, HunkStartsWithTheZoneBlock)
{
    Init(4096);
    EXPECT_EQ(hunk_block, heap_->base());
    EXPECT_EQ(hunk_total, heap_->size());
    EXPECT_EQ(Hunk_LowMark(), kZoneHunk);
    EXPECT_EQ(Hunk_HighUsage(), 0);
    HunkHeader* h = reinterpret_cast<HunkHeader*>(hunk_block);
    EXPECT_EQ(h->sentinel, 0x1DF001ED);
    EXPECT_EQ(h->size, kZoneHunk);
    EXPECT_EQ(memcmp(h->name, "zone\0\0\0\0", 8), 0);
}

TEST_F(MemoryTest, HunkBlockIsHeaderPlusSizeRoundedTo16)
{
    Init(8192);
    struct Case {
        int request, block;
    } cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}, {1024, 1040}};
    std::vector<Filled> live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        int low = Hunk_LowMark();
        uint8_t* p = static_cast<uint8_t*>(Hunk_AllocName(c.request, "t"));
        HunkHeader* h = reinterpret_cast<HunkHeader*>(p) - 1;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(h), hunk_block + low);
        EXPECT_EQ(Hunk_LowMark(), low + c.block);
        EXPECT_EQ(h->sentinel, HUNK_SENTINEL);
        EXPECT_EQ(h->size, c.block);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(AllBytes(p, c.block - 16, 0)) << "not zero-filled";
        live.push_back(Fill(p, c.request, 0x44));
    }
    for (const Filled& f : live)
        EXPECT_TRUE(f.Intact());
    Hunk_Check();
}

TEST_F(MemoryTest, HunkNamesAreCutTo8Characters)
{
    Init(4096);
    struct Case {
        const char* name;
        const char stored[8];
    } cases[] = {
        {"-HOST_HUNKLEVEL-", {'-', 'H', 'O', 'S', 'T', '_', 'H', 'U'}},
        {"sizebuf", {'s', 'i', 'z', 'e', 'b', 'u', 'f', 0}},
        {"12345678", {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HunkHeader* h = static_cast<HunkHeader*>(Hunk_AllocName(0, c.name)) - 1;
        EXPECT_EQ(memcmp(h->name, c.stored, 8), 0);
    }
    HunkHeader* h = static_cast<HunkHeader*>(Hunk_AllocUnnamed(4)) - 1;
    EXPECT_EQ(memcmp(h->name, "unknown\0", 8), 0);
}

// The forms for a caller that fills its block at once hand over what the heap held there,
// and still write the header and clear the round-up behind the request; the scratch form
// is the one scratch block, as Hunk_ScratchAlloc's is.
TEST_F(MemoryTest, UnclearedFormsKeepTheHeldBytesAndClearTheRoundUp)
{
    Init(8192);
    struct Case {
        int request, block;
    } cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const int low = Hunk_LowMark();
        memset(hunk_block + low, kGarbage, static_cast<size_t>(c.block));
        uint8_t* p = static_cast<uint8_t*>(Hunk_AllocNameNoZero(c.request, "lightmap"));
        HunkHeader* h = reinterpret_cast<HunkHeader*>(p) - 1;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(h), hunk_block + low);
        EXPECT_EQ(Hunk_LowMark(), low + c.block);
        EXPECT_EQ(h->sentinel, HUNK_SENTINEL);
        EXPECT_EQ(h->size, c.block);
        EXPECT_EQ(memcmp(h->name, "lightmap", 8), 0);
        EXPECT_TRUE(AllBytes(p, c.request, kGarbage));
        EXPECT_TRUE(AllBytes(p + c.request, c.block - 16 - c.request, 0)) << "round-up not cleared";
    }
    Hunk_Check();
    EXPECT_FATAL(Hunk_AllocNameNoZero(-1, "x"), "Hunk_AllocName: bad size: -1");

    const int high = Hunk_HighUsage();
    uint8_t* top = hunk_block + hunk_total - high;
    memset(top - 64, kGarbage, 64);
    uint8_t* s = static_cast<uint8_t*>(Hunk_ScratchAllocNoZero(20));
    EXPECT_EQ(s, top - 48 + 16);
    EXPECT_EQ(hunk_scratch_active, 1);
    EXPECT_EQ(memcmp(s - 8, "temp\0\0\0\0", 8), 0);
    EXPECT_TRUE(AllBytes(s, 20, kGarbage));
    EXPECT_TRUE(AllBytes(s + 20, 12, 0));
    // The next scratch block replaces it.
    Hunk_ScratchAllocNoZero(4);
    EXPECT_EQ(Hunk_HighUsage(), high);
}

TEST_F(MemoryTest, LowMarks)
{
    Init(8192);
    int mark = Hunk_LowMark();
    uint8_t* p = static_cast<uint8_t*>(Hunk_AllocName(1000, "level"));
    memset(p, 0x55, 1000);
    int used = Hunk_LowMark();

    Hunk_FreeToLowMark(used);  // the current usage: nothing changes
    EXPECT_EQ(Hunk_LowMark(), used);
    EXPECT_TRUE(AllBytes(p, 1000, 0x55));

    EXPECT_FATAL(Hunk_FreeToLowMark(used + 16), "Hunk_FreeToLowMark: bad mark " + std::to_string(used + 16));
    EXPECT_FATAL(Hunk_FreeToLowMark(-1), "Hunk_FreeToLowMark: bad mark -1");
    EXPECT_EQ(Hunk_LowMark(), used);

    Hunk_FreeToLowMark(mark);
    EXPECT_EQ(Hunk_LowMark(), mark);
    EXPECT_TRUE(AllBytes(p - 16, used - mark, 0)) << "released bytes not cleared";
    EXPECT_EQ(Hunk_AllocName(8, "again"), p);
}

// The level's release leaves the released bytes as they are; what is handed out of them
// again comes cleared: a hunk block whole, a cache block behind the caller's request.
TEST_F(MemoryTest, ReleaseWithoutClearingHandsOutClearedMemory)
{
    Init(8192);
    const int mark = Hunk_LowMark();
    uint8_t* p = static_cast<uint8_t*>(Hunk_AllocName(1000, "level"));
    memset(p, kGarbage, 1000);
    const int used = Hunk_LowMark();
    EXPECT_FATAL(Hunk_FreeToLowMarkNoZero(used + 16), "Hunk_FreeToLowMark: bad mark " + std::to_string(used + 16));
    EXPECT_FATAL(Hunk_FreeToLowMarkNoZero(-1), "Hunk_FreeToLowMark: bad mark -1");

    Hunk_FreeToLowMarkNoZero(mark);
    EXPECT_EQ(Hunk_LowMark(), mark);
    EXPECT_TRUE(AllBytes(p, 1000, kGarbage));

    uint8_t* q = static_cast<uint8_t*>(Hunk_AllocName(100, "next"));
    EXPECT_EQ(q, p);
    EXPECT_TRUE(AllBytes(q, 112, 0));

    // The cache's block takes the next 48 + 16 bytes: header, 10 bytes asked for, round-up.
    CacheUser user;
    uint8_t* c = static_cast<uint8_t*>(Cache_Alloc(&user, 10, "c"));
    EXPECT_EQ(c, q + 112 + 40);
    EXPECT_TRUE(AllBytes(c, 10, kGarbage)) << "the caller's bytes are the caller's to fill";
    EXPECT_TRUE(AllBytes(c + 10, 14, 0)) << "round-up not cleared";
    Cache_Free(&user);
}

TEST_F(MemoryTest, LowAllocationFailures)
{
    Init(4096);
    EXPECT_FATAL(Hunk_AllocName(-1, "x"), "Hunk_AllocName: bad size: -1");
    // 4096 free: a 4080-byte request takes it all; one byte more needs 4112.
    EXPECT_FATAL(Hunk_AllocName(4081, "x"), "Hunk_AllocName: failed on 4112 bytes");
    EXPECT_EQ(Hunk_LowMark(), kZoneHunk);

    // Requests whose block size passes INT_MAX (a bad pack entry length reaches here through
    // the file loader) fail and report the request; no wrap-around lets them through.
    struct Case {
        int request;
        const char* text;
    } cases[] = {
        {0x7FFFFFF1, "Hunk_AllocName: failed on 2147483633 bytes"},
        {INT_MAX - 15, "Hunk_AllocName: failed on 2147483632 bytes"},
        {INT_MAX, "Hunk_AllocName: failed on 2147483647 bytes"},
        {INT_MAX - 31, "Hunk_AllocName: failed on 2147483632 bytes"},  // block size 0x7FFFFFF0 fits an int
    };
    for (const Case& c : cases)
        EXPECT_FATAL(Hunk_AllocName(c.request, "pak"), c.text);
    EXPECT_EQ(Hunk_LowMark(), kZoneHunk);

    void* all = Hunk_AllocName(4080, "all");
    EXPECT_NE(all, nullptr);
    EXPECT_EQ(Hunk_LowMark(), hunk_total);
    EXPECT_FATAL(Hunk_AllocName(0, "x"), "Hunk_AllocName: failed on 16 bytes");
}

TEST_F(MemoryTest, HighEndAllocatesDownwardAndFreesToMarks)
{
    Init(4096);
    uint8_t* top = hunk_block + hunk_total;
    uint8_t* a = static_cast<uint8_t*>(Hunk_HighAllocName(100, "a"));
    EXPECT_EQ(a, top - 128 + 16);
    HunkHeader* h = reinterpret_cast<HunkHeader*>(a) - 1;
    EXPECT_EQ(h->sentinel, HUNK_SENTINEL);
    EXPECT_EQ(h->size, 128);
    EXPECT_EQ(memcmp(h->name, "a\0", 2), 0);
    EXPECT_TRUE(AllBytes(a, 112, 0));
    Filled fa = Fill(a, 100, 0x66);

    int mark = Hunk_HighUsage();
    EXPECT_EQ(mark, 128);
    uint8_t* b = static_cast<uint8_t*>(Hunk_HighAllocName(0, "b"));
    EXPECT_EQ(b, top - 144 + 16);
    memset(b - 16, 0x77, 16);
    Hunk_FreeToHighMark(mark);
    EXPECT_EQ(Hunk_HighUsage(), 128);
    EXPECT_TRUE(AllBytes(b - 16, 16, 0));
    EXPECT_TRUE(fa.Intact());

    EXPECT_FATAL(Hunk_FreeToHighMark(129), "Hunk_FreeToHighMark: bad mark 129");
    EXPECT_FATAL(Hunk_FreeToHighMark(-1), "Hunk_FreeToHighMark: bad mark -1");
    EXPECT_FATAL(Hunk_HighAllocName(-5, "x"), "Hunk_HighAllocName: bad size: -5");
    Hunk_FreeToHighMark(0);
    EXPECT_EQ(Hunk_HighUsage(), 0);
}

TEST_F(MemoryTest, HighAllocationThatDoesNotFitReturnsNull)
{
    Init(4096);
    int sizes[] = {4081, 0x7FFFFFF1, INT_MAX};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Hunk_HighAllocName(size, "big"), nullptr);
        EXPECT_EQ(Hunk_HighUsage(), 0);
    }
    EXPECT_NE(Hunk_HighAllocName(4080, "all"), nullptr);
    EXPECT_EQ(Hunk_HighUsage(), 4096);
    EXPECT_EQ(Hunk_HighAllocName(0, "more"), nullptr);
    // The low end sees the space taken too.
    EXPECT_FATAL(Hunk_AllocName(0, "x"), "Hunk_AllocName: failed on 16 bytes");
}

TEST_F(MemoryTest, OneScratchBlockAtATime)
{
    Init(4096);
    uint8_t* top = hunk_block + hunk_total;
    void* keep = Hunk_HighAllocName(10, "keep");  // 32 bytes
    Filled fk = Fill(keep, 10, 0x12);

    uint8_t* s1 = static_cast<uint8_t*>(Hunk_ScratchAlloc(100));
    EXPECT_EQ(s1, top - 32 - 128 + 16);
    EXPECT_EQ(hunk_scratch_active, 1);
    EXPECT_EQ(hunk_scratch_mark, 32);
    EXPECT_EQ(memcmp(reinterpret_cast<HunkHeader*>(s1)[-1].name, "temp", 5), 0);

    // The second scratch block replaces the first rather than stacking below it.
    uint8_t* s2 = static_cast<uint8_t*>(Hunk_ScratchAlloc(50));
    EXPECT_EQ(s2, top - 32 - 80 + 16);
    EXPECT_EQ(hunk_high_bytes, 32 + 80);
    EXPECT_EQ(hunk_scratch_mark, 32);

    // A high allocation drops the scratch block first.
    void* h = Hunk_HighAllocName(0, "h");
    EXPECT_EQ(static_cast<uint8_t*>(h), top - 48 + 16);
    EXPECT_EQ(hunk_scratch_active, 0);

    // So do the high-usage query and the high mark.
    Hunk_ScratchAlloc(200);
    EXPECT_EQ(Hunk_HighUsage(), 48);
    EXPECT_EQ(hunk_scratch_active, 0);
    Hunk_ScratchAlloc(200);
    Hunk_FreeToHighMark(32);
    EXPECT_EQ(hunk_high_bytes, 32);
    EXPECT_TRUE(fk.Intact());
}

TEST_F(MemoryTest, ScratchThatDoesNotFitReturnsNull)
{
    Init(4096);
    Hunk_ScratchAlloc(100);
    int sizes[] = {4081, 0x7FFFFFF0, INT_MAX - 15, INT_MAX};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Hunk_ScratchAlloc(size), nullptr);
        EXPECT_EQ(Hunk_HighUsage(), 0);
    }
    EXPECT_NE(Hunk_ScratchAlloc(4080), nullptr);
}

TEST_F(MemoryTest, HunkCheckFindsDamagedHeaders)
{
    Init(4096);
    HunkHeader* a = static_cast<HunkHeader*>(Hunk_AllocName(100, "a")) - 1;
    Hunk_AllocName(0, "b");
    Hunk_Check();

    struct Case {
        const char* what;
        int32_t sentinel, size;
        const char* text;
    } cases[] = {
        {"sentinel", 0x12345678, 128, "Hunk_Check: trahsed sentinal"},
        {"size below a header", HUNK_SENTINEL, 15, "Hunk_Check: bad size"},
        {"negative size", HUNK_SENTINEL, -16, "Hunk_Check: bad size"},
        {"size past the heap", HUNK_SENTINEL, hunk_total, "Hunk_Check: bad size"},
        {"huge size", HUNK_SENTINEL, INT_MAX, "Hunk_Check: bad size"},
    };
    HunkHeader good = *a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->sentinel = c.sentinel;
        a->size = c.size;
        EXPECT_FATAL(Hunk_Check(), c.text);
        *a = good;
    }
    Hunk_Check();
}

// ---------------------------------------------------------------------------------------
// Cache

TEST_F(MemoryTest, CacheBlockIsHeaderPlusSizeRoundedTo16)
{
    Init(8192);
    struct Case {
        int request, block;
    } cases[] = {{1, 48}, {8, 48}, {9, 64}, {24, 64}, {25, 80}, {1000, 1040}};
    constexpr int kCases = sizeof cases / sizeof cases[0];
    CacheUser users[kCases];
    uint8_t* expected = hunk_block + hunk_low_bytes;
    for (int i = 0; i < kCases; i++) {
        SCOPED_TRACE(cases[i].request);
        void* p = Cache_Alloc(&users[i], cases[i].request, "block");
        EXPECT_EQ(p, users[i].data);
        CacheBlock* cs = CacheBlockOf(users[i]);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cs), expected);
        EXPECT_EQ(cs->size, cases[i].block);
        EXPECT_NE(users[i].slot, 0u);
        EXPECT_EQ(cs->user, users[i].slot);
        expected += cases[i].block;
    }
    // Hunk usage is untouched: the cache lives in the free space.
    EXPECT_EQ(hunk_low_bytes, kZoneHunk);
}

TEST_F(MemoryTest, CacheNamesKeep15Characters)
{
    Init(4096);
    CacheUser a, b;
    Cache_Alloc(&a, 4, "progs/player.mdl-extra");
    EXPECT_STREQ(CacheBlockOf(a)->name, "progs/player.md");
    Cache_Alloc(&b, 4, "s");
    EXPECT_STREQ(CacheBlockOf(b)->name, "s");
}

TEST_F(MemoryTest, FullCacheEvictsLeastRecentlyUsedFirst)
{
    // Room for three 1072-byte blocks, not four.
    Init(3 * 1072 + 500);
    CacheUser a, b, c, d, e;
    Filled fa = Fill(Cache_Alloc(&a, 1024, "a"), 1024, 0xA1);
    Fill(Cache_Alloc(&b, 1024, "b"), 1024, 0xB1);
    Filled fc = Fill(Cache_Alloc(&c, 1024, "c"), 1024, 0xC1);
    void* b_place = b.data;

    EXPECT_EQ(Cache_Get(&a), fa.data);  // a is now the most recent: b is the oldest

    void* pd = Cache_Alloc(&d, 1024, "d");
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.slot, 0u);
    EXPECT_EQ(Cache_Get(&b), nullptr);
    EXPECT_EQ(pd, b_place);  // d takes b's place
    EXPECT_TRUE(fa.Intact());
    EXPECT_TRUE(fc.Intact());
    Filled fd = Fill(pd, 1024, 0xD1);

    // Use order, newest first: d, a, c. The next allocation evicts c.
    Cache_Alloc(&e, 1024, "e");
    EXPECT_EQ(c.data, nullptr);
    EXPECT_TRUE(fa.Intact());
    EXPECT_TRUE(fd.Intact());
    EXPECT_EQ(a.data, fa.data);

    // A request that needs two blocks' room evicts the two oldest (a, then d), not e.
    Cache_Get(&e);
    CacheUser f;
    Cache_Alloc(&f, 2 * 1072 - 55, "f");
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_NE(e.data, nullptr);
}

TEST_F(MemoryTest, LowHunkGrowingIntoTheCacheMovesBlocksUp)
{
    Init(8192);
    CacheUser a, b;
    Fill(Cache_Alloc(&a, 1000, "a"), 1000, 0xA2);  // 1040 bytes at the low end
    Filled fb = Fill(Cache_Alloc(&b, 1000, "b"), 1000, 0xB2);
    uint8_t* a_old = static_cast<uint8_t*>(a.data);

    void* level = Hunk_AllocName(1, "level");  // 32 bytes over a's start
    EXPECT_EQ(level, a_old - 40 + 16);
    EXPECT_TRUE(AllBytes(level, 16, 0));
    // a moves to the first gap above the new low end that holds it: behind b.
    EXPECT_EQ(static_cast<uint8_t*>(a.data), static_cast<uint8_t*>(b.data) + 1040);
    EXPECT_TRUE(AllBytes(a.data, 1000, 0xA2));
    EXPECT_STREQ(CacheBlockOf(a)->name, "a");
    EXPECT_EQ(b.data, fb.data);
    EXPECT_TRUE(fb.Intact());
    EXPECT_EQ(Cache_Get(&a), a.data);

    // The moved block keeps its owner: evicting it empties the right handle.
    Cache_Flush_f();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(b.data, nullptr);
}

TEST_F(MemoryTest, LowHunkCoveringSeveralBlocksMovesThemAll)
{
    Init(16384);
    CacheUser u[3];
    for (int i = 0; i < 3; i++)
        Fill(Cache_Alloc(&u[i], 500, "m"), 500, static_cast<uint8_t>(0x31 + i));  // 544 each
    Hunk_AllocName(2 * 544, "level");  // covers the first two and the start of the third
    uint8_t* low = hunk_block + hunk_low_bytes;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(u[i].data, nullptr);
        EXPECT_GE(reinterpret_cast<uint8_t*>(CacheBlockOf(u[i])), low);
        EXPECT_TRUE(AllBytes(u[i].data, 500, static_cast<uint8_t>(0x31 + i)));
    }
}

TEST_F(MemoryTest, LowHunkGrowingIntoTheCacheEvictsWhenNoGapFits)
{
    Init(2 * 1040 + 100);
    CacheUser a, b;
    Cache_Alloc(&a, 1000, "a");
    Filled fb = Fill(Cache_Alloc(&b, 1000, "b"), 1000, 0xB3);
    Hunk_AllocName(1, "level");
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(Cache_Get(&a), nullptr);
    EXPECT_TRUE(fb.Intact());
    // The owner reloads on next use.
    void* again = Cache_Alloc(&a, 1000, "a");
    EXPECT_NE(again, nullptr);
}

TEST_F(MemoryTest, HighHunkGrowingIntoTheCache)
{
    // a at the bottom, a 2-block gap, b ending at the top of the free space.
    constexpr int kBlock = 528;  // Cache_Alloc of 480
    struct Case {
        const char* what;
        int high_request;  // block size is request + 16
        bool b_survives;
    } cases[] = {
        {"b moves into the gap", 0, true},
        {"b moves into the gap, over its own old place", kBlock, true},
        // The gap's top lies past the new high end: the moved b still sticks out and goes.
        {"b sticks out even when moved", 2 * kBlock, false},  // new high end 16 bytes short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Init(4 * kBlock);
        CacheUser a, gap, b;
        Filled fa = Fill(Cache_Alloc(&a, 480, "a"), 480, 0xA4);
        Cache_Alloc(&gap, 2 * kBlock - 55, "gap");
        Fill(Cache_Alloc(&b, 480, "b"), 480, 0xB4);
        EXPECT_EQ(static_cast<uint8_t*>(b.data) - 40 + kBlock, hunk_block + hunk_total);
        Cache_Free(&gap);

        void* h = Hunk_HighAllocName(c.high_request, "high");
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(fa.Intact());
        if (c.b_survives) {
            ASSERT_NE(b.data, nullptr);
            EXPECT_EQ(CacheBlockOf(b), reinterpret_cast<CacheBlock*>(static_cast<uint8_t*>(a.data) - 40 + kBlock));
            EXPECT_TRUE(AllBytes(b.data, 480, 0xB4));
            EXPECT_LE(static_cast<uint8_t*>(b.data) - 40 + kBlock, hunk_block + hunk_total - hunk_high_bytes);
        } else {
            EXPECT_EQ(b.data, nullptr);
        }
        EXPECT_TRUE(AllBytes(h, c.high_request, 0));
    }
}

TEST_F(MemoryTest, RelocationNeverUsesTheGapBelowTheFirstBlock)
{
    Init(3 * 1040);
    CacheUser filler, b;
    Cache_Alloc(&filler, 2 * 1040 - 55, "filler");
    Cache_Alloc(&b, 1000, "b");  // ends at the top
    Cache_Free(&filler);         // b is now first and last, with room below it
    Hunk_HighAllocName(0, "high");
    EXPECT_EQ(b.data, nullptr);
}

TEST_F(MemoryTest, FlushEmptiesTheCache)
{
    Init(8192);
    CacheUser u[5];
    for (CacheUser& h : u)
        Cache_Alloc(&h, 300, "f");
    Cache_Flush_f();
    for (CacheUser& h : u) {
        EXPECT_EQ(h.data, nullptr);
        EXPECT_EQ(Cache_Get(&h), nullptr);
    }
    EXPECT_EQ(cache_ring.next, CACHE_RING);
    EXPECT_EQ(cache_ring.prev, CACHE_RING);
    EXPECT_EQ(cache_ring.use_next, CACHE_RING);
    EXPECT_EQ(cache_ring.use_prev, CACHE_RING);
    // Everything reloads from the bottom again.
    Cache_Alloc(&u[3], 300, "f");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(CacheBlockOf(u[3])), hunk_block + hunk_low_bytes);
}

TEST_F(MemoryTest, FlushIsAConsoleCommand)
{
    // Needs the command system; skipped while its placeholder stands in.
    command_list = nullptr;
    Init(8192);
    Cmd_AddCommand("memory_test_probe", Cache_ReportSize);
    if (!Cmd_IsCommand("memory_test_probe"))
        GTEST_SKIP() << "command system not built yet";
    EXPECT_TRUE(Cmd_IsCommand("flush"));
    CacheUser u;
    Cache_Alloc(&u, 100, "x");
    Cmd_ExecuteLine("flush", 1);
    EXPECT_EQ(u.data, nullptr);
}

TEST_F(MemoryTest, FreedBlockLeavesAGapForTheNextAllocation)
{
    Init(8192);
    CacheUser a, b, c;
    Cache_Alloc(&a, 100, "a");
    void* pb = Cache_Alloc(&b, 100, "b");
    Filled fc = Fill(Cache_Alloc(&c, 100, "c"), 100, 0xC5);
    Cache_Free(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.slot, 0u);
    CacheUser d;
    EXPECT_EQ(Cache_Alloc(&d, 100, "d"), pb);
    EXPECT_TRUE(fc.Intact());
}

TEST_F(MemoryTest, CacheFatalErrors)
{
    Init(4096);
    CacheUser u;
    EXPECT_FATAL(Cache_Free(&u), "Cache_Free: not allocated");
    EXPECT_FATAL(Cache_Alloc(&u, 0, "x"), "Cache_Alloc: size 0");
    EXPECT_FATAL(Cache_Alloc(&u, -8, "x"), "Cache_Alloc: size -8");
    // Empty cache, 4096 free: 4041 to 4056 bytes need a 4096-byte block, 4057 a 4112-byte one.
    EXPECT_FATAL(Cache_Alloc(&u, 4057, "x"), "Cache_TryAlloc: 4112 is greater then free hunk");
    // Near INT_MAX: the block size when it fits an int, else the request.
    EXPECT_FATAL(Cache_Alloc(&u, INT_MAX - 55, "x"), "Cache_TryAlloc: 2147483632 is greater then free hunk");
    EXPECT_FATAL(Cache_Alloc(&u, INT_MAX - 54, "x"), "Cache_TryAlloc: 2147483593 is greater then free hunk");
    EXPECT_FATAL(Cache_Alloc(&u, INT_MAX, "x"), "Cache_TryAlloc: 2147483647 is greater then free hunk");
    EXPECT_EQ(u.data, nullptr);

    Cache_Alloc(&u, 4041, "all");
    EXPECT_EQ(CacheBlockOf(u)->size, 4096);
    EXPECT_FATAL(Cache_Alloc(&u, 10, "x"), "Cache_Alloc: allready allocated");

    // A block larger than the whole free space evicts everything, then fails.
    CacheUser v;
    EXPECT_FATAL(Cache_Alloc(&v, 5000, "x"), "Cache_TryAlloc: 5040 is greater then free hunk");
    EXPECT_EQ(u.data, nullptr);
}

TEST_F(MemoryTest, DamagedUseLinkIsFatal)
{
    Init(4096);
    CacheUser u;
    Cache_Alloc(&u, 10, "x");
    CacheBlockOf(u)->use_next = CACHE_NO_LINK;
    EXPECT_FATAL(Cache_Get(&u), "Cache_UnlinkLRU: NULL link");
}

// ---------------------------------------------------------------------------------------
// Zone size from the command line

class ZoneArgTest : public MemoryTest {
protected:
    // Sets the program arguments; false while the argument services are placeholders.
    bool Args(std::vector<const char*> args)
    {
        args_ = std::move(args);
        com_arg_count = static_cast<int>(args_.size());
        for (size_t i = 0; i < args_.size(); i++)
            com_arg_list[i] = args_[i];
        return COM_FindArg("-zone") == 1;
    }
    void TearDown() override
    {
        com_arg_count = 0;
        MemoryTest::TearDown();
    }
    std::vector<const char*> args_;
};

#define NEED_ARGS(...) \
    if (!Args({__VA_ARGS__})) GTEST_SKIP() << "argument services not built yet"

TEST_F(ZoneArgTest, SizeInKilobytes)
{
    NEED_ARGS("", "-zone", "64");
    heap_ = std::make_unique<TestHeap>(65536 + 16 + 1024);
    Memory_Init(heap_->base(), heap_->size());
    EXPECT_EQ(main_zone->size, 65536);
    EXPECT_EQ(Hunk_LowMark(), 65536 + 16);
    ExpectZoneSound();
}

TEST_F(ZoneArgTest, MissingSizeIsFatal)
{
    NEED_ARGS("", "-zone");
    heap_ = std::make_unique<TestHeap>(kZoneHunk);
    EXPECT_FATAL(Memory_Init(heap_->base(), heap_->size()), "Memory_Init: you must specify a size in KB after -zone");
}

TEST_F(ZoneArgTest, ZeroSizeStillHoldsTheHeaderAndOneBlock)
{
    NEED_ARGS("", "-zone", "0");
    heap_ = std::make_unique<TestHeap>(1024);
    Memory_Init(heap_->base(), heap_->size());
    EXPECT_EQ(main_zone->size, 64);
    EXPECT_EQ(Hunk_LowMark(), 80);
    Filled after = Fill(Hunk_AllocName(16, "after"), 16, 0x5A);  // right behind the zone
    ExpectZoneSound();
    void* p = Z_Malloc(4);
    EXPECT_EQ(BlockOf(p)->size, 32);
    EXPECT_FATAL(Z_Malloc(0), "Z_Malloc: failed on allocation of 0 bytes");
    Z_Free(p);
    ExpectZoneSound();
    EXPECT_TRUE(after.Intact());
}

TEST_F(ZoneArgTest, BadSizesFailInTheHunk)
{
    struct Case {
        const char* kb;
        const char* text;
    } cases[] = {
        {"-4", "Hunk_AllocName: bad size: -4096"},
        {"3000000", "Hunk_AllocName: failed on 2147482640 bytes"},  // clamped, no overflow
        {"-3000000", "Hunk_AllocName: bad size: -2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kb);
        NEED_ARGS("", "-zone", c.kb);
        heap_ = std::make_unique<TestHeap>(kZoneHunk);
        EXPECT_FATAL(Memory_Init(heap_->base(), heap_->size()), c.text);
    }
}

// ---------------------------------------------------------------------------------------
// General heap

TEST(MemoryHeap, AllocOrDie)
{
    void* p = Mem_AllocOrDie(4096);
    ASSERT_NE(p, nullptr);
    memset(p, 1, 4096);
    free(p);
    EXPECT_FATAL(Mem_AllocOrDie(-1), "Not enough memory free; check disk space");
}

}  // namespace
