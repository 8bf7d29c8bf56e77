// Calls of builtins by their slot in the table, with the arguments in the parameter globals as
// the interpreter leaves them (AF a float, AV a vector, AS a text, AE an entity, AW a raw
// word), and the results read back. A mixin for a fixture that has loaded a program:
//
//     class MathTest : public BuiltinCalls<VmTest> {};
//     Call(13, {AV(-1, -0.0001f, 0)});      // PF_VectorYaw
//     EXPECT_EQ(Float(), 181);
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "server/vm/vm.h"

struct BuiltinArg {
    enum Kind { Float, Vector, Text, Entity, Word } kind;
    float v[3] = {0, 0, 0};
    std::string text;
    Edict* entity = nullptr;
    explicit BuiltinArg(Kind k) : kind(k) {}
};
inline BuiltinArg AF(float f)
{
    BuiltinArg a(BuiltinArg::Float);
    a.v[0] = f;
    return a;
}
inline BuiltinArg AV(float x, float y, float z)
{
    BuiltinArg a(BuiltinArg::Vector);
    a.v[0] = x;
    a.v[1] = y;
    a.v[2] = z;
    return a;
}
inline BuiltinArg AS(const std::string& s)
{
    BuiltinArg a(BuiltinArg::Text);
    a.text = s;
    return a;
}
inline BuiltinArg AE(Edict* ed)
{
    BuiltinArg a(BuiltinArg::Entity);
    a.entity = ed;
    return a;
}
// A raw word: a field or function number.
inline BuiltinArg AW(int32_t word)
{
    BuiltinArg a(BuiltinArg::Word);
    a.v[0] = std::bit_cast<float>(word);
    return a;
}

template <class Base>
class BuiltinCalls : public Base {
protected:
    // A text of the level, as a program would pass it.
    static int32_t Text(const std::string& s)
    {
        char* copy = (char*)Hunk_AllocName((int)s.size() + 1, "text");
        memcpy(copy, s.c_str(), s.size() + 1);
        return PR_SetString(copy);
    }

    void Call(int number, const std::vector<BuiltinArg>& args = {})
    {
        for (size_t i = 0; i < args.size(); i++) {
            PrWord* p = PR_Param((int)i);
            const BuiltinArg& a = args[i];
            switch (a.kind) {
            case BuiltinArg::Float: p[0].f = a.v[0]; break;
            case BuiltinArg::Vector:
                for (int j = 0; j < 3; j++)
                    p[j].f = a.v[j];
                break;
            case BuiltinArg::Text: p[0].i = Text(a.text); break;
            case BuiltinArg::Entity: p[0].i = ED_Ref(a.entity); break;
            case BuiltinArg::Word: p[0].f = a.v[0]; break;
            }
        }
        arg_count = (int)args.size();
        BuiltinTable[number]();
    }

    static float Float() { return pr_globals[OFS_RETURN].f; }
    static std::array<float, 3> Vector()
    {
        return {pr_globals[OFS_RETURN].f, pr_globals[OFS_RETURN + 1].f, pr_globals[OFS_RETURN + 2].f};
    }
    static std::string String() { return PR_GetString(pr_globals[OFS_RETURN].i); }
    static Edict* Entity() { return ED_TryRef(pr_globals[OFS_RETURN].i); }
    static std::array<float, 3> Vec(const float* v) { return {v[0], v[1], v[2]}; }
};
