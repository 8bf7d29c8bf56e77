// Memory arenas (placeholder: replaced by the real allocator).
#include "core/memory.h"

uint8_t* hunk_block = nullptr;
int hunk_total = 0;
int hunk_low_bytes = 0;
int hunk_high_bytes = 0;
int hunk_scratch_active = 0;
int hunk_scratch_mark = 0;

void Memory_Init(void*, int) {}
void* Z_Malloc(int) { return nullptr; }
void* Z_TagMalloc(int, int) { return nullptr; }
void Z_Free(void*) {}
void* Hunk_AllocName(int, const char*) { return nullptr; }
void* Hunk_AllocUnnamed(int) { return nullptr; }
int Hunk_LowMark() { return 0; }
void Hunk_FreeToLowMark(int) {}
int Hunk_HighUsage() { return 0; }
void Hunk_FreeToHighMark(int) {}
void* Hunk_HighAllocName(int, const char*) { return nullptr; }
void* Hunk_ScratchAlloc(int) { return nullptr; }
void Hunk_Check() {}
void* Cache_Alloc(CacheUser*, int, const char*) { return nullptr; }
void* Cache_Get(CacheUser*) { return nullptr; }
void Cache_Free(CacheUser*) {}
void Cache_ReportSize() {}
void Cache_Flush_f() {}
void* Mem_AllocOrDie(int) { return nullptr; }
