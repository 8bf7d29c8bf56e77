// The file builtins in a temporary game directory: append and truncate, line reading with
// carriage returns, refused names, the engine's own handles, the section lookup (loose and in a
// pack) and the text buffer.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builtin_call.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "kit/pak.h"
#include "support/tempdir.h"

namespace {

// Program files are opened, read, written and searched in a temporary game directory, and the
// results are compared with what is really on disk. SetUp makes the directories; a test must then
// call Mount before it uses a builtin or GamePath, since both depend on the mounted game
// directory. Files that go into a pack must be written before Mount, because packs are looked for
// at that moment. Open returns a handle as a float, which ReadLine and the write and close calls
// take back.
class FileBuiltinsTest : public BuiltinCallTest {
protected:
    TempDir base;
    const char* args[1] = {""};

    void SetUp() override
    {
        BuiltinCallTest::SetUp();
        COM_InitArgs(1, args);
        std::filesystem::create_directories(base / "vy1");
        std::filesystem::create_directories(base / "corvalen");
    }
    // The search path over the base directory as it is now (packs are found when mounted).
    void Mount()
    {
        host_start_params.base_dir = base.path().c_str();
        host_start_params.cache_dir = nullptr;
        // Starts from an empty search path, so mounting does not add to one from an earlier test.
        com_search_list = nullptr;
        COM_MountFileSystem();
    }
    void TearDown() override
    {
        // The directory goes away with the test, so the search path must not keep pointing at it.
        com_search_list = nullptr;
        BuiltinCallTest::TearDown();
    }

    std::string GamePath(const std::string& name) const { return std::string(com_game_dir) + "/" + name; }
    static std::string Read(const std::string& path)
    {
        // Binary mode, so line ends are compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    float Open(const std::string& name, float mode)
    {
        Call(86, {AS(name), AF(mode)});
        return Float();
    }
    std::string ReadLine(float handle)
    {
        Call(88, {AF(handle)});
        return String();
    }
};

}  // namespace

TEST_F(FileBuiltinsTest, AppendKeepsTheContentAndOtherModesEmptyTheFile)
{
    Mount();
    kit::WriteFile(GamePath("log.txt"), std::string("abc"));
    // Mode 0 reads, 1 appends and 2 writes from empty. A good handle is above 0, and a failed open
    // gives -1.
    float h = Open("log.txt", 1);
    ASSERT_GT(h, 0);
    Call(89, {AF(h), AS("d")});
    Call(87, {AF(h)});
    EXPECT_EQ(Read(GamePath("log.txt")), "abcd");

    // The file holds "abcd" by now, and opening it in this mode drops that, so a single "d" is
    // left.
    h = Open("log.txt", 2);
    Call(89, {AF(h), AS("d")});
    Call(87, {AF(h)});
    EXPECT_EQ(Read(GamePath("log.txt")), "d");

    // Appending to a file that is not there makes it; the text joins every argument after the
    // handle, with nothing added.
    std::filesystem::create_directories(GamePath("sub"));
    h = Open("sub/new.txt", 1);
    ASSERT_GT(h, 0);
    Call(89, {AF(h), AS("x"), AS(""), AS("yz")});
    // An empty text writes nothing, not even a line end, so the file stays at "xyz".
    Call(89, {AF(h), AS("")});
    Call(87, {AF(h)});
    EXPECT_EQ(Read(GamePath("sub/new.txt")), "xyz");

    // Reading a missing file: -1.
    EXPECT_EQ(Open("missing.txt", 0), -1);
}

TEST_F(FileBuiltinsTest, LinesEndAtLineFeedsAndDropCarriageReturnsAfterTheirFirstByte)
{
    Mount();
    // A carriage return is kept as the first byte of a line. Later in a line it is dropped, but of
    // two in a row just the first goes, so "a\r\rb" is read as "a\rb".
    kit::WriteFile(GamePath("lines.txt"),
                   std::string("one\r\ntwo\n\rfirst\na\r\rb\n\n") + std::string(5000, 'x') + "\nlast");
    const float h = Open("lines.txt", 0);
    ASSERT_GT(h, 0);
    // The line of 5000 bytes comes back as its first 4095; the other 905 are lost, and the next
    // read gives "last". An empty line and the end of the file both give an empty text, so a
    // program cannot tell them apart by the result.
    for (const std::string& line : {std::string("one"), std::string("two"), std::string("\rfirst"),
                                    std::string("a\rb"), std::string(""), std::string(4095, 'x'),
                                    std::string("last"), std::string(""), std::string("")})
        EXPECT_EQ(ReadLine(h), line);
    Call(87, {AF(h)});
    EXPECT_EQ(ReadLine(h), "");  // closed: not a file any more
}

TEST_F(FileBuiltinsTest, NamesThatLeaveTheGameDirectoryAreRefused)
{
    Mount();
    // The third name goes down one directory before it climbs two, and the fourth uses a
    // backslash. The empty name is refused in the same way.
    for (const char* name : {"../outside.txt", "/tmp/kovra_absolute.txt", "sub/../../outside.txt", "..\\outside.txt", ""}) {
        for (float mode : {0.0f, 1.0f, 2.0f}) {
            ConsoleCapture capture;
            EXPECT_EQ(Open(name, mode), -1) << name << " mode " << mode;
            EXPECT_EQ(capture.Text(), std::string("PF_FileOpen: refused the file name ") + name + "\n");
        }
    }
    // One step above the game directory is the base directory, which is where the relative names
    // would have ended up.
    EXPECT_FALSE(std::filesystem::exists(base / "outside.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/kovra_absolute.txt"));
}

TEST_F(FileBuiltinsTest, TheEnginesOwnFilesAreNotTheProgramsToTouch)
{
    Mount();
    kit::WriteFile(GamePath("engine.txt"), std::string("engine data\n"));
    int engine;
    // Returns the file's length and puts the handle in engine. The handle does not come from the
    // open builtin, so close, read and write must leave it alone.
    ASSERT_GT(Sys_OpenForRead(GamePath("engine.txt").c_str(), &engine), 0);
    Call(87, {AF((float)engine)});
    EXPECT_EQ(ReadLine((float)engine), "");
    Call(89, {AF((float)engine), AS("overwritten")});
    char bytes[7] = {};
    // Getting the first six bytes shows that the read position was not moved either.
    EXPECT_EQ(Sys_ReadBytes(engine, bytes, 6), 6);  // still open, nothing read or written by the program
    EXPECT_STREQ(bytes, "engine");
    Sys_CloseFile(engine);
    // Zero, a negative number, a number past the handles, and two values, 1e30 and NaN, that have
    // no defined conversion to an int.
    for (float bad : {0.0f, -1.0f, 256.0f, 1e30f, NAN})
        EXPECT_EQ(ReadLine(bad), "") << bad;
}

TEST_F(FileBuiltinsTest, AFileTooLargeForTheZoneIsNotAppendedTo)
{
    Mount();
    // 2 << 20 is 2097152 bytes. Appending has to hold the old content in memory, so the open is
    // refused, and the size check at the end shows that the file was not cut short on the way.
    const std::string big(2 << 20, 'b');  // more than the whole zone
    kit::WriteFile(GamePath("big.txt"), big);
    ConsoleCapture capture;
    EXPECT_EQ(Open("big.txt", 1), -1);
    EXPECT_EQ(capture.Text(), "PF_FileOpen: " + GamePath("big.txt") + " is too large to append to\n");
    EXPECT_EQ(std::filesystem::file_size(GamePath("big.txt")), big.size());
}

TEST_F(FileBuiltinsTest, SectionValues)
{
    kit::WriteFile(base / "vy1/cfg/sections.txt", std::string("[A] k 1 [EndSection]\n[B]\tk 2 [EndSection] [C] k\n"));
    kit::WriteFile(base / "vy1/cfg/video.txt", std::string("[Video]\nwidth 640\n\"[EndSection]\"\n"));
    Mount();
    // The text "error" is the one answer for a missing file, section, key or value and for a
    // refused name. A key is looked for up to the end of its own section, so [A] and [B] can both
    // have a k.
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"cfg/sections.txt", "[B]", "k", "2"},       {"cfg/sections.txt", "[A]", "k", "1"},
        {"cfg/sections.txt", "[b]", "K", "2"},       // case is ignored
        {"cfg/sections.txt", "[D]", "k", "error"},   {"cfg/sections.txt", "[A]", "z", "error"},  // ended first
        {"cfg/sections.txt", "[C]", "k", "error"},   // no value before the end of the file
        {"cfg/video.txt", "[Video]", "width", "640"}, {"cfg/missing.txt", "[A]", "k", "error"},
        {"../cfg/sections.txt", "[A]", "k", "error"},
    };
    for (const Case& c : cases) {
        Call(112, {AS(c.file), AS(c.section), AS(c.key)});
        EXPECT_EQ(String(), c.value) << c.file << " " << c.section << " " << c.key;
    }
}

// A file inside a pack ends at its own length, not where the pack's next file begins.
TEST_F(FileBuiltinsTest, SectionValuesInAPackStopAtTheFilesEnd)
{
    // The first file ends right after the key and the second begins with " 1 ", so reading past
    // the end of the first would find 1 as the value.
    kit::WriteFile(base / "vy1/pak0.pak", kit::BuildPak({{"cfg/a.txt", kit::Bytes{'[', 'A', ']', ' ', 'k'}},
                                                         {"cfg/b.txt", kit::Bytes{' ', '1', ' '}}}));
    Mount();
    Call(112, {AS("cfg/a.txt"), AS("[A]"), AS("k")});
    EXPECT_EQ(String(), "error");
}

TEST_F(FileBuiltinsTest, TextBufferLoadsAndSearches)
{
    kit::WriteFile(base / "vy1/long.txt", std::string("hello world"));
    kit::WriteFile(base / "vy1/short.txt", std::string("abc"));
    kit::WriteFile(base / "vy1/empty.txt", std::string());
    Mount();
    // The search prints where the buffer lies as a program text number. This differs between runs,
    // so it is worked out here.
    const std::string offset = std::to_string(PR_SetString(TextBuffer));

    // A marker: a load that works leaves the return slot alone, while a failed one sets it to 0,
    // as the end of the test shows.
    SetF(OFS_RETURN, 77);
    {
        ConsoleCapture capture;
        Call(114, {AS("long.txt")});
        EXPECT_EQ(capture.Text(), "11 : hello world\n");
    }
    EXPECT_EQ(Float(), 77);  // left as it was
    {
        ConsoleCapture capture;
        Call(115, {AS("world")});
        EXPECT_EQ(String(), "world");
        // The 5 is the length of "world" and the 6 is its place in "hello world". The result is
        // the text from there to the end of the buffer.
        EXPECT_EQ(capture.Text(), "world, 5 \nLo he encontrado?.. 6 - " + offset + "\n");
    }
    {
        ConsoleCapture capture;
        Call(115, {AS("nothing")});
        EXPECT_EQ(String(), "");
        EXPECT_EQ(capture.Text(), "nothing, 7 \n");
    }
    // A shorter file leaves the rest of the earlier one behind it.
    Call(114, {AS("short.txt")});
    // "abc" replaced "hel" with no closing zero after it, so the buffer reads "abclo world" and
    // the search matches at place 3.
    Call(115, {AS("lo")});
    EXPECT_EQ(String(), "lo world");
    EXPECT_EQ(std::string(TextBuffer), "abclo world");

    for (const char* name : {"missing.txt", "empty.txt", "../long.txt"}) {
        SetF(OFS_RETURN, 77);
        Call(114, {AS(name)});
        EXPECT_EQ(Float(), 0) << name;
    }
}

TEST_F(FileBuiltinsTest, TheTextBufferEndsInAZeroByteItNeverOverwrites)
{
    // 100 bytes more than the buffer takes. The load must cut the file at the buffer's size and
    // leave the zero after it, or the searches would run on past the end.
    kit::WriteFile(base / "vy1/huge.txt", std::string(PR_TEXT_BUFFER_SIZE + 100, 'h'));
    Mount();
    ConsoleCapture capture;
    Call(114, {AS("huge.txt")});
    EXPECT_EQ(TextBuffer[PR_TEXT_BUFFER_SIZE], 0);
    EXPECT_EQ(strlen(TextBuffer), (size_t)PR_TEXT_BUFFER_SIZE);
    Call(115, {AS("hh")});
    // The match is at the very start, so the result is the whole buffer.
    EXPECT_EQ(String().size(), (size_t)PR_TEXT_BUFFER_SIZE);
}
