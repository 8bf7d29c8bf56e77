// The builtin table, the conventions builtins follow for arguments, results and texts, and
// the extension list.
//
// A builtin reads its arguments from param0 .. param7 (arg_count says how many the call
// passed) and writes its result into return_value; one that returns nothing leaves
// return_value alone. New texts go into PR_TempText buffers or other heap memory and are
// returned with PR_ReturnString.
#pragma once

#include <cstdint>

#include "server/vm/edict.h"
#include "server/vm/progs.h"

constexpr int BuiltinCount = 440;
extern const BuiltinFunction (&BuiltinTable)[BuiltinCount];

void BuiltinNoOp();
void BuiltinStub();  // the program error "unimplemented builtin"

// ---- Arguments and results ----
inline PrWord* PR_Param(int i) { return pr_globals + OFS_PARM0 + 3 * i; }
inline float PR_ParamFloat(int i) { return PR_Param(i)->f; }
inline int32_t PR_ParamInt(int i) { return PR_Param(i)->i; }
inline void PR_ParamVector(int i, float out[3])
{
    const PrWord* p = PR_Param(i);
    out[0] = p[0].f;
    out[1] = p[1].f;
    out[2] = p[2].f;
}
inline const char* PR_ParamString(int i) { return PR_GetString(PR_Param(i)->i); }
inline Edict* PR_ParamEdict(int i) { return ED_OfRef(PR_Param(i)->i); }

inline void PR_ReturnFloat(float v) { pr_globals[OFS_RETURN].f = v; }
inline void PR_ReturnVector(const float v[3])
{
    pr_globals[OFS_RETURN].f = v[0];
    pr_globals[OFS_RETURN + 1].f = v[1];
    pr_globals[OFS_RETURN + 2].f = v[2];
}
inline void PR_ReturnString(const char* text) { pr_globals[OFS_RETURN].i = PR_SetString(text); }
inline void PR_ReturnEdict(const Edict* ed) { pr_globals[OFS_RETURN].i = ED_Ref(ed); }

// ---- Texts ----
constexpr int PR_TEMP_TEXTS = 16;
constexpr int PR_TEMP_TEXT_SIZE = 4096;
constexpr int PR_JOIN_SIZE = 256;
// The next of the sixteen rotating 4096-byte text buffers.
char* PR_TempText();
extern char* JoinBuffer;  // PR_JOIN_SIZE bytes on the hunk
// Joins the texts of the arguments from position first to the last one of the call into
// JoinBuffer (at most 255 characters).
const char* PR_JoinArgs(int first);
// The same into the caller's buffer, at most size - 1 characters, always terminated.
void PR_JoinArgsBounded(int first, char* destination, int size);
// Allocates the temporary texts and the join buffer on the hunk (PR_RegisterCommands).
void PR_AllocateTextBuffers();

// ---- Entities and precaching (pf_entity.cpp) ----
// Sets the box (a program error when a minimum exceeds its maximum) and links the entity
// without trigger touches.
void PF_SetBoxAndLink(Edict* ed, const float* min, const float* max);
// Sets the position and links the entity without trigger touches.
void SetEntityOriginLinked(Edict* ed, const float* origin);
void PF_SetEntityOrigin();    // 2
void PF_SetEntityModel();     // 3
void PF_SetEntityBox();       // 4
void PF_NewEntity();          // 14
void PF_FreeEntity();         // 15
void PF_Find();               // 18
void PF_precache_sound();     // 19, 76
void PF_precache_model();     // 20, 75
void PF_PrecacheFileNoOp();   // 68, 77

// ---- Extensions ----
extern const char ExtensionNames[];
int PR_HasExtension(const char* name);

void PF_QueryExtension();
