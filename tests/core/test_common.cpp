/*
 * Checks the shared helpers with GoogleTest: the argument table, byte order, string, number and
 * path functions, the token parser, formatting, CRC and ring links. Many cases are tables run
 * through a loop, and guard bytes lie behind output buffers where a result must be cut to size.
 * Several helpers leave their result in globals that a later call overwrites, such as the argument
 * table and the parsed token, so the tests read or copy them before the next call. The byte-order
 * test has to give Memory_Init a heap before it calls COM_Setup.
 */
#include "core/common.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Argument texts that outlive the table that points at them.
struct Args {
    std::vector<std::string> texts;
    // Filled after texts has its final contents, because a growing vector would move its strings
    // and leave these pointers dangling. A copied Args would still point at the original's texts.
    std::vector<const char*> pointers;
    explicit Args(std::vector<std::string> list) : texts(std::move(list))
    {
        for (const std::string& t : texts)
            pointers.push_back(t.c_str());
        // The table is global, so a second Args in the same test replaces the first even while
        // both are alive.
        COM_InitArgs((int)pointers.size(), pointers.data());
    }
};

// The count includes the empty argument 0, so the number in a text equals its index: Numbered(3,
// "x") gives "", "x1" and "x2".
std::vector<std::string> Numbered(int count, const std::string& stem)
{
    std::vector<std::string> list{""};
    for (int i = 1; i < count; i++)
        list.push_back(stem + std::to_string(i));
    return list;
}

// Filler for the bytes behind an output buffer; a changed one shows a write past the given size.
// The cast to char makes it compare equal to buffer elements also where char is signed.
constexpr char kGuard = (char)0xCD;

}  // namespace

// ---------------------------------------------------------------------------------------
// Arguments

TEST(CommonArgs, TableKeepsFiftyAndEndsWithABlankEntry)
{
    // Sixty arguments go in and indexes 0 to 49 are kept. Entry 50 holds the blank end mark, so
    // the list needs room for one more than the count.
    Args args(Numbered(60, "-opt"));
    EXPECT_EQ(com_arg_count, 50);
    EXPECT_STREQ(com_arg_list[49], "-opt49");
    EXPECT_STREQ(com_arg_list[50], " ");
    EXPECT_EQ(COM_FindArg("-opt49"), 49);
    EXPECT_EQ(COM_FindArg("-opt50"), 0);  // past the fifty
    EXPECT_EQ(COM_FindArg("-OPT3"), 0);   // exact case
    EXPECT_EQ(COM_FindArg(""), 0);        // argument 0 is never found
    EXPECT_EQ(com_standard_game, 1);
}

TEST(CommonArgs, SafeAddsSevenOptions)
{
    std::vector<std::string> list = Numbered(60, "x");
    list[20] = "-safe";
    Args args(list);
    // Index 20 is among the fifty kept, so -safe is seen and its seven options go in behind them
    // at 50 to 56. That makes 50 + 7 = 57, and the end mark moves to 57.
    EXPECT_EQ(com_arg_count, 57);
    const char* added[] = {"-stdvid", "-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse",
                           "-dibonly"};
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(com_arg_list[50 + i], added[i]);
        EXPECT_EQ(COM_FindArg(added[i]), 50 + i);
    }
    EXPECT_STREQ(com_arg_list[57], " ");

    // -safe past the fiftieth argument is not seen.
    list[20] = "x20";
    list[55] = "-safe";
    Args late(list);
    EXPECT_EQ(com_arg_count, 50);
    EXPECT_EQ(COM_FindArg("-nosound"), 0);
}

TEST(CommonArgs, JoinedTextStartsAndEndsWithABlankAndIsCut)
{
    Args few({"", "-game", "mod"});
    // Each argument is followed by one blank, the empty argument 0 too, and that is where the
    // leading blank comes from.
    EXPECT_STREQ(com_joined_args, " -game mod ");
    EXPECT_EQ(com_arg_count, 3);
    EXPECT_STREQ(com_arg_list[3], " ");

    // Joined in full this would be 1 + 9 * 31 + 40 * 32 = 1560 characters, enough to pass the
    // limit of 1023.
    Args many(Numbered(50, std::string(29, 'a')));
    std::string full;
    for (const std::string& t : many.texts)
        full += t + " ";
    ASSERT_GT(full.size(), 1023u);
    EXPECT_EQ(std::string(com_joined_args), full.substr(0, 1023));
}

// Three tables in a row show that COM_InitArgs sets the flags anew: com_talvo_pack is 1 after the
// second and 0 again after the third. Either pack option clears com_standard_game, while -game
// leaves it at 1.
TEST(CommonArgs, MissionPackFlags)
{
    Args plain({"", "-game", "x"});
    EXPECT_EQ(com_talvo_pack, 0);
    EXPECT_EQ(com_merrasin_pack, 0);
    EXPECT_EQ(com_standard_game, 1);

    Args talvo({"", "-talvo"});
    EXPECT_EQ(com_talvo_pack, 1);
    EXPECT_EQ(com_merrasin_pack, 0);
    EXPECT_EQ(com_standard_game, 0);

    Args merrasin({"", "-merrasin"});
    EXPECT_EQ(com_talvo_pack, 0);
    EXPECT_EQ(com_merrasin_pack, 1);
    EXPECT_EQ(com_standard_game, 0);
}

// ---------------------------------------------------------------------------------------
// Byte order

TEST(CommonByteOrder, SetupPicksTheHostOrder)
{
    // COM_Setup mounts the file system, whose search path lives on the hunk.
    static std::vector<unsigned char> heap(4 << 20);
    // Has to come before COM_Setup. The vector is static so that anything placed in it stays valid
    // after this test returns.
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    COM_Setup();
    // The build host is little-endian.
    EXPECT_EQ(LE_Short(0x1234), 0x1234);
    EXPECT_EQ(BE_Short(0x1234), 0x3412);
    // Both sides are signed: 0xFF80 is -128 as an int16_t, so a swap that handed back 65408 would
    // fail.
    EXPECT_EQ(BE_Short((int16_t)0x80FF), (int16_t)0xFF80);
    EXPECT_EQ(LE_Long(0x01020304), 0x01020304);
    EXPECT_EQ(BE_Long(0x01020304), 0x04030201);
    EXPECT_EQ(BE_Long((int32_t)0x800000FF), (int32_t)0xFF000080);
    EXPECT_EQ(LE_Float(1.5f), 1.5f);
    float swapped = BE_Float(1.5f);  // 0x3FC00000 becomes 0x0000C03F
    uint32_t bits;
    // The bits are copied out with memcpy because reading a float through a uint32_t pointer would
    // break the aliasing rules.
    memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000C03Fu);
    EXPECT_EQ(BE_Float(swapped), 1.5f);
}

// ---------------------------------------------------------------------------------------
// Strings

TEST(CommonStrings, StrncpyWritesATerminatorOnlyWhenTheSourceEndsFirst)
{
    // There is no zero padding as in strncpy: "ab" with n 4 gets its terminator in the third byte
    // and the fourth keeps its '#'. When the source has n characters or more, the caller must add
    // the terminator.
    struct Case {
        const char* src;
        int n;
        const char* expect;  // the destination's 12 bytes afterwards, guards as '#'
    } cases[] = {
        {"abcdefghij", 4, "abcd########"},
        {"ab", 4, "ab\0#########"},
        {"abcd", 4, "abcd########"},
        {"", 3, "\0###########"},
        {"abc", 0, "############"},
    };
    for (const Case& c : cases) {
        char dst[12];
        memset(dst, '#', sizeof dst);
        COM_Strncpy(dst, c.src, c.n);
        // All 12 bytes are compared with memcmp, since a string compare would stop at the first
        // terminator and miss changes behind it.
        EXPECT_EQ(memcmp(dst, c.expect, sizeof dst), 0) << c.src << " n=" << c.n;
    }
}

TEST(CommonStrings, ComparesGiveZeroOrMinusOne)
{
    // The -1 means "different", not "less": "abc" against "abd" gives it in both directions, so
    // these results cannot be used for sorting.
    EXPECT_EQ(COM_Strcmp("abc", "abc"), 0);
    EXPECT_EQ(COM_Strcmp("abc", "abd"), -1);
    EXPECT_EQ(COM_Strcmp("abd", "abc"), -1);
    EXPECT_EQ(COM_Strcmp("ab", "abc"), -1);

    EXPECT_EQ(COM_Strncmp("abcx", "abcy", 3), 0);
    EXPECT_EQ(COM_Strncmp("abcx", "abcy", 4), -1);
    EXPECT_EQ(COM_Strncmp("ab", "ab", 10), 0);  // both end equal earlier
    EXPECT_EQ(COM_Strncmp("ab", "abc", 10), -1);
    EXPECT_EQ(COM_Strncmp("zz", "ab", 0), 0);

    EXPECT_EQ(COM_Strncasecmp("HeLLo world", "hello WORLD", 11), 0);
    EXPECT_EQ(COM_Strncasecmp("Hello", "help", 3), 0);
    EXPECT_EQ(COM_Strncasecmp("b", "A", 1), -1);
    EXPECT_EQ(COM_Strcasecmp("MAPS/E1M1.BSP", "maps/e1m1.bsp"), 0);
    // '[' and '{' are 32 apart just like 'A' and 'a', so folding by one bit alone would make them
    // equal. The same goes for 0xE9 and 0xC9 below.
    EXPECT_EQ(COM_Strcasecmp("[", "{"), -1);  // only a-z fold
    EXPECT_EQ(COM_Strcasecmp("\xe9", "\xc9"), -1);
    EXPECT_EQ(COM_Strcasecmp("abc", "ABCD"), -1);
}

TEST(CommonStrings, CopiesAndSearches)
{
    char buf[16] = "abcdefgh";
    // Each step reads the 'a' that the step before wrote, so buf[1] to buf[4] all become 'a'. With
    // memmove the result would be "aabcdfgh".
    COM_Memcpy(buf + 1, buf, 4);  // forward, over itself
    EXPECT_STREQ(buf, "aaaaafgh");

    alignas(4) uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    alignas(4) uint8_t copy[8] = {};
    COM_Memcpy(copy, words, 8);
    EXPECT_EQ(memcmp(copy, words, 8), 0);

    char text[16];
    COM_Strcpy(text, "ab/cd/ef");
    EXPECT_EQ(COM_Strlen(text), 8);
    EXPECT_EQ(COM_Strrchr(text, '/'), text + 5);
    EXPECT_EQ(COM_Strrchr(text, 'z'), nullptr);
    COM_Strcat(text, ".x");
    EXPECT_STREQ(text, "ab/cd/ef.x");
}

// ---------------------------------------------------------------------------------------
// Numbers

TEST(CommonNumbers, Atoi)
{
    // Parsing starts at the very first character, so a leading blank or plus gives 0, and it stops
    // at the first character that is not a digit of the base. A quote yields the code of the next
    // character as a signed char: -1 for byte 0xFF, and 0 when the text ends there. 4294967297 is
    // 2^32 + 1 and wraps to 1.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"123", 123},        {"-42", -42},        {"-0x1F", -31},     {"0XfF", 255},
        {"0x1g", 1},         {"'A", 65},          {"-'A", -65},       {"'\xff", -1},
        {"'", 0},            {" 12", 0},          {"12abc", 12},      {"", 0},
        {"-", 0},            {"0x", 0},           {"+5", 0},          {"007", 7},
        // 32-bit wrap instead of overflow.
        {"2147483647", INT_MAX},  {"-2147483648", INT_MIN},  {"2147483648", INT_MIN},
        {"4294967297", 1},        {"0xffffffff", -1},        {"0x100000005", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COM_Atoi(c.text), c.value) << '"' << c.text << '"';
    // The expected value is built in unsigned arithmetic, where wrapping is defined. Twenty nines
    // leave 0x630FFFFF, which is 1661992959, and the negative text gives the same number below
    // zero.
    uint32_t wrapped = 0;
    for (int i = 0; i < 20; i++)
        wrapped = wrapped * 10 + 9;
    EXPECT_EQ(COM_Atoi("99999999999999999999"), (int)wrapped);
    EXPECT_EQ(COM_Atoi("-99999999999999999999"), (int)(0u - wrapped));
}

TEST(CommonNumbers, Atof)
{
    // Leading blanks are skipped here, unlike in COM_Atoi, and the bytes 0xA0 and 0xFF count as
    // blanks. A later point replaces an earlier one: "1.2.5" collects the digits 125 with one
    // behind the last point, so 125 / 10 = 12.5. Exponents are not read, and "1e5" stops at 1. The
    // literal before "2" is split so that the 2 does not join the hex escape.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {" 1.25", 1.25f},    {"1.2.5", 12.5f},    {"-'a", -97.0f},    {"\t\n-3", -3.0f},
        {"\xa0\xff" "2", 2}, {"0x10", 16.0f},     {"-0x1F", -31.0f},  {".5", 0.5f},
        {"5.", 5.0f},        {"", 0.0f},          {"   ", 0.0f},      {"1e5", 1.0f},
        {"-", 0.0f},         {"3.14159", 3.14159f}, {"..", 0.0f},     {"0.1", 0.1f},
        {"123456789012", 123456789012.0f},
    };
    // The comparison is exact, so "0.1" must give the same float as the literal 0.1f.
    for (const Case& c : cases)
        EXPECT_EQ(COM_Atof(c.text), c.value) << '"' << c.text << '"';
}

TEST(CommonNumbers, WrapToIntTruncatesAndWrapsWithoutTrapping)
{
    // Converting an out-of-range double straight to int is undefined in C++, so the value is cut
    // to a whole number and taken modulo 2^32: 4294967303.5 becomes 4294967303 and then 7. The
    // double 1e300 is a multiple of 2^32 and gives 0, as NaN and the infinities do.
    struct Case {
        double x;
        int value;
    } cases[] = {
        {0.0, 0},          {1.99, 1},          {-1.99, -1},       {-0.5, 0},
        {2147483647.9, INT_MAX},               {-2147483648.0, INT_MIN},
        {2147483648.0, INT_MIN},               {4294967296.0 + 7.5, 7},
        {-4294967296.0 - 7.5, -7},             {1e300, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COM_WrapToInt(c.x), c.value) << c.x;
}

// ---------------------------------------------------------------------------------------
// Paths

TEST(CommonPaths, BaseName)
{
    // The name runs from the last dot back to the slash before it. In "a.b/c" that dot is at index
    // 1, so the result is "a". Without a dot, or with nothing between slash and dot, the result is
    // "?model?". A backslash is an ordinary character here.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"progs/player.mdl", "player"}, {"a.b/c", "a"},        {"maps/start", "?model?"},
        {".hidden", "?model?"},          {"dir/.x", "?model?"}, {"x.y", "x"},
        {"a/b/c.d.e", "c.d"},            {"", "?model?"},       {"/abs/k.wav", "k"},
        {"sound/a/", "?model?"},         {"a\\b.c", "a\\b"},
    };
    for (const Case& c : cases) {
        char out[32];
        COM_BaseName(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.name) << c.path;
    }
}

TEST(CommonPaths, BaseNameIsCutToTheBuffer)
{
    // A long name from a server reaches the 32-character block-name buffer.
    std::string path = "progs/" + std::string(200, 'n') + ".mdl";
    char out[32 + 8];
    memset(out, kGuard, sizeof out);
    COM_BaseName(path.c_str(), out, 32);
    EXPECT_EQ(std::string(out), std::string(31, 'n'));
    for (int i = 32; i < (int)sizeof out; i++)
        EXPECT_EQ(out[i], kGuard);

    char tiny[4 + 4];
    memset(tiny, kGuard, sizeof tiny);
    // The fallback name is cut by the same rule: size 4 leaves three characters and the
    // terminator.
    COM_BaseName("maps/start", tiny, 4);
    EXPECT_STREQ(tiny, "?mo");
    EXPECT_EQ(tiny[4], kGuard);
}

TEST(CommonPaths, ExtensionOf)
{
    // The first dot counts, even one in a directory name, and at most seven characters are kept:
    // "y/z.pak" just fits.
    EXPECT_STREQ(COM_ExtensionOf("maps/x.y/z.pak"), "y/z.pak");
    EXPECT_STREQ(COM_ExtensionOf("pak0.pak"), "pak");
    EXPECT_STREQ(COM_ExtensionOf("noext"), "");
    EXPECT_STREQ(COM_ExtensionOf("a.verylongextension"), "verylon");
    EXPECT_STREQ(COM_ExtensionOf("trailing."), "");
}

TEST(CommonPaths, TailAndDropExtension)
{
    // Slash and backslash both separate here, while COM_BaseName knows only the slash.
    EXPECT_STREQ(COM_PathTail("a/b\\c.d"), "c.d");
    EXPECT_STREQ(COM_PathTail("none"), "none");
    EXPECT_STREQ(COM_PathTail("dir/"), "");

    char out[16];
    COM_DropExtension("progs/player.mdl", out, sizeof out);
    EXPECT_STREQ(out, "progs/player");
    // The cut is at the first dot, so ".y" and "/z.pak" both go.
    COM_DropExtension("maps/x.y/z.pak", out, sizeof out);
    EXPECT_STREQ(out, "maps/x");
    COM_DropExtension("plain", out, sizeof out);
    EXPECT_STREQ(out, "plain");

    char small[8 + 4];
    memset(small, kGuard, sizeof small);
    COM_DropExtension("abcdefghijkl.txt", small, 8);
    EXPECT_STREQ(small, "abcdefg");
    EXPECT_EQ(small[8], kGuard);
}

TEST(CommonPaths, AddExtensionIfMissing)
{
    // A dot counts only behind the last slash, so the one in "dir.x/notes" does not stop the
    // extension from being added.
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"notes", "notes.txt"},         {"notes.cfg", "notes.cfg"},
        {"dir.x/notes", "dir.x/notes.txt"}, {".rc", ".rc.txt"},  // the first character is not examined
        {"a/.rc", "a/.rc"},             {"", ".txt"},
    };
    for (const Case& c : cases) {
        char path[32];
        strcpy(path, c.path);
        COM_AddExtensionIfMissing(path, sizeof path, ".txt");
        EXPECT_STREQ(path, c.result) << c.path;
    }

    char full[8 + 4];
    memset(full, kGuard, sizeof full);
    strcpy(full, "abcde");
    // Five of the eight bytes are taken, which leaves two for the extension and one for the
    // terminator.
    COM_AddExtensionIfMissing(full, 8, ".txt");
    EXPECT_STREQ(full, "abcde.t");
    EXPECT_EQ(full[8], kGuard);
}

// ---------------------------------------------------------------------------------------
// Tokens

namespace {

std::vector<std::string> Tokens(const char* text)
{
    // com_parsed_token is overwritten by each call and so is copied at once. The loop tests the
    // returned position, not the text, because a quoted "" is an empty token and not the end.
    std::vector<std::string> out;
    while ((text = COM_ParseToken(text)))
        out.push_back(com_parsed_token);
    return out;
}

using List = std::vector<std::string>;

}  // namespace

TEST(CommonTokens, Cases)
{
    // Braces, parentheses, the single quote and the colon are tokens by themselves and end a word
    // without a blank. The bytes 0x80 and 0xFF separate words as blanks do.
    struct Case {
        const char* text;
        List tokens;
    } cases[] = {
        {"  // comment line\n{ key \"two words\" }", {"{", "key", "two words", "}"}},
        {"x:y", {"x", ":", "y"}},
        {"a{b}c(d)e'f", {"a", "{", "b", "}", "c", "(", "d", ")", "e", "'", "f"}},
        {"a\"b//c d", {"a\"b//c", "d"}},  // quotes and slashes inside a word belong to it
        {"\"unterminated text", {"unterminated text"}},
        {"\"\" x", {"", "x"}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"\"no // comment\"", {"no // comment"}},
        {"word// tail", {"word//", "tail"}},  // a comment starts only where a token would
        {"one\x80two\xfft", {"one", "two", "t"}},
        {"// only a comment", {}},
        {"   \n\t ", {}},
        {"", {}},
        {"/ x", {"/", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(CommonTokens, ResultPositions)
{
    const char* text = "\"ab\" cd{";
    const char* p = COM_ParseToken(text);
    EXPECT_EQ(p, text + 4);  // after the closing quote
    p = COM_ParseToken(p);
    EXPECT_EQ(p, text + 7);  // at the character that ended the word
    p = COM_ParseToken(p);
    EXPECT_EQ(p, text + 8);
    EXPECT_EQ(COM_ParseToken(p), nullptr);
    EXPECT_STREQ(com_parsed_token, "");

    const char* open = "\"abc";
    EXPECT_EQ(COM_ParseToken(open), open + 4);  // the end of the text
    EXPECT_EQ(COM_ParseToken(nullptr), nullptr);
}

TEST(CommonTokens, LongTokensAreCutAndSkipped)
{
    std::string word(2000, 'w');
    // The part of a token past 1023 characters is read but not stored, so the other 977 w's do not
    // turn up as a second token.
    std::string text = word + " next \"" + std::string(3000, 's') + "\" last";
    EXPECT_EQ(Tokens(text.c_str()),
              (List{std::string(1023, 'w'), "next", std::string(1023, 's'), "last"}));
}

// ---------------------------------------------------------------------------------------
// Formatting

TEST(CommonFormat, NineCallsOverwriteTheFirst)
{
    // Eight buffers are handed out in turn. A result lasts until the eighth call after it, and
    // code that needs it longer must copy it.
    char* results[9];
    for (int i = 0; i < 9; i++)
        results[i] = COM_TempFormat("value %d", i);
    EXPECT_EQ(results[8], results[0]);
    EXPECT_STREQ(results[0], "value 8");
    for (int i = 1; i < 8; i++) {
        EXPECT_NE(results[i], results[0]);
        EXPECT_EQ(std::string(results[i]), "value " + std::to_string(i));
    }
}

TEST(CommonFormat, LongResultIsCut)
{
    std::string text(3000, 'z');
    char* a = COM_TempFormat("%s", text.c_str());
    char* b = COM_TempFormat("next");
    EXPECT_EQ(std::string(a), std::string(1023, 'z'));
    EXPECT_STREQ(b, "next");  // the neighbouring buffer is intact
}

// ---------------------------------------------------------------------------------------
// CRC and ring links

TEST(CommonCrc, KnownValues)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x29B1 is the well-known check value of the CRC-16 with polynomial 0x1021 and start value
    // 0xFFFF for these nine digits. The empty block shows that the start value comes back
    // unaltered by any final step.
    EXPECT_EQ(CRC_OfBlock(digits, 9), 0x29B1);
    EXPECT_EQ(CRC_OfBlock(digits, 0), 0xFFFF);

    uint16_t crc;
    CRC_Start(&crc);
    EXPECT_EQ(crc, 0xFFFF);
    // Adding byte by byte must reach the same value as the block call.
    for (uint8_t b : digits)
        CRC_AddByte(&crc, b);
    EXPECT_EQ(crc, 0x29B1);

    const uint8_t a[] = {'A'};
    EXPECT_EQ(CRC_OfBlock(a, 1), 0xB915);
}

TEST(CommonLinks, RingOrderAndRemoval)
{
    // The links are plain locals joined by their pointers; the ring owns no memory, and a head
    // that points at itself is an empty ring.
    RingLink head, a, b, c;
    Link_Clear(&head);
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);

    Link_InsertBefore(&a, &head);  // at the end of the ring
    Link_InsertBefore(&b, &head);
    Link_InsertBefore(&c, &b);  // between a and b
    std::vector<RingLink*> order;
    for (RingLink* l = head.next; l != &head; l = l->next)
        order.push_back(l);
    EXPECT_EQ(order, (std::vector<RingLink*>{&a, &c, &b}));
    EXPECT_EQ(head.prev, &b);

    // The neighbours are joined across c. A walk that stands on c can still step to b, but c's own
    // pointers do not tell whether it is in a ring.
    Link_Remove(&c);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.prev, &a);
    EXPECT_EQ(c.next, &b);  // the removed link keeps its own pointers
    EXPECT_EQ(c.prev, &a);
}
