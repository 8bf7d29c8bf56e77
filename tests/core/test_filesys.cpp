/*
 * Exercises the file layer on real temporary directories: the table of open handles, the search
 * path of directories and packs, the lookup memo, damaged packs and packs held in memory. Most
 * tests lay out a tree with Put and PutPak, call Start to set the arguments, the memory and the
 * mount, and then check what Load and SearchOrder report. Packs must be on disk before Start,
 * because the mount is what lists them, while a loose file can be added later since it is looked
 * up when it is loaded. The search list, the arguments and the memory block are globals of the
 * code under test, so Start resets the ones that would still refer to an earlier mount.
 */
#include "core/cmd.h"
#include "core/common.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "kit/pak.h"
#include "support/fatal.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The bytes are exactly the characters of the string, with no terminator added, so B("x") makes a
// file of length 1.
static kit::Bytes B(const std::string& text) { return kit::Bytes(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------
// The file table
// ---------------------------------------------------------------------------------------

TEST(SysFileTable, WriteThenReadSeekAndShortRead)
{
    TempDir dir;
    std::string path = dir / "f.bin";
    int out = Sys_OpenForWrite(path.c_str());
    // Open files on disk are expected from 1 up. Handle 0 has another meaning: a file found in a
    // memory pack reports it.
    EXPECT_GE(out, 1);
    EXPECT_EQ(Sys_WriteBytes(out, "0123456789", 10), 10);
    Sys_CloseFile(out);

    int in;
    EXPECT_EQ(Sys_OpenForRead(path.c_str(), &in), 10);
    ASSERT_GE(in, 1);
    char buf[16] = {};
    // Seeks count from the start of the file. Position 6 of 10 leaves bytes 6 to 9, so a request
    // for 8 returns 4, and the zeroed rest of buf ends the string.
    Sys_SeekFile(in, 6);
    EXPECT_EQ(Sys_ReadBytes(in, buf, 8), 4);  // only four bytes are left
    EXPECT_EQ(std::string(buf), "6789");
    Sys_SeekFile(in, 0);
    // Seeking back must work after a read that reached the end. buf now holds "0129", with the 9
    // left from the first read, so just three characters are compared.
    EXPECT_EQ(Sys_ReadBytes(in, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    Sys_CloseFile(in);
}

TEST(SysFileTable, OnlyRegularFilesExistOrOpen)
{
    TempDir dir;
    kit::WriteFile(dir / "file", B("x"));
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        int exists;
    } cases[] = {{dir / "file", 1}, {dir / "sub", -1}, {dir / "missing", -1}, {dir.path(), -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Sys_FileExists(c.path.c_str()), c.exists) << c.path;
        // Starts at a value no failure would give, so that -1 afterwards shows the failed open
        // wrote the handle itself.
        int h = 7;
        int length = Sys_OpenForRead(c.path.c_str(), &h);
        if (c.exists == 1) {
            EXPECT_EQ(length, 1);
            Sys_CloseFile(h);
        } else {
            EXPECT_EQ(length, -1) << c.path;
            EXPECT_EQ(h, -1) << c.path;
        }
    }
}

TEST(SysFileTable, OpenForWriteFailureIsFatal)
{
    TempDir dir;
    // Opening for write does not make parent directories, so the system's own text for a missing
    // path ends the message. COM_CreateDirs is the call that makes them.
    std::string path = dir / "no/such/dir/f";
    EXPECT_FATAL(Sys_OpenForWrite(path.c_str()),
                 "Error opening " + path + ": No such file or directory");
}

TEST(SysFileTable, TwoHundredFiftySixthOpenIsFatalEvenForAMissingFile)
{
    TempDir dir;
    kit::WriteFile(dir / "f", B("x"));
    std::string path = dir / "f";
    // Each open takes a slot of its own, even for the same file, so 255 opens use up handles 1 to
    // 255.
    for (int i = 0; i < 255; i++) {
        int h;
        ASSERT_EQ(Sys_OpenForRead(path.c_str(), &h), 1);
    }
    std::string missing = dir / "missing";
    int h;
    // The table is checked before the disk: with a free slot this missing file would give -1, but
    // here the program stops.
    EXPECT_FATAL(Sys_OpenForRead(missing.c_str(), &h), "out of handles");
    EXPECT_FATAL(Sys_OpenForWrite(path.c_str()), "out of handles");
}

TEST(SysFileTable, MakeDirCreatesOneLevel)
{
    TempDir dir;
    EXPECT_EQ(Sys_MakeDir((dir / "a").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    // Fails because x does not exist, and just the last level is ever made by this call.
    EXPECT_NE(Sys_MakeDir((dir / "x/y").c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// The search path
// ---------------------------------------------------------------------------------------

class FileSystem : public testing::Test {
protected:
    TempDir base;
    // Owns the text that arg_ptrs points into. Both are members so that the pointers given to
    // COM_InitArgs stay valid after Start returns, as COM_FindArgFrom still reads them.
    std::vector<std::string> arg_text;
    std::vector<const char*> arg_ptrs;
    // The block handed to Memory_Init. It has to outlive whatever the code under test allocates
    // from it, so it belongs to the fixture and not to Start.
    std::vector<unsigned char> heap;

    // Program arguments, memory and the mount, as start-up does them.
    void Start(const std::vector<std::string>& args, int heap_size = 8 << 20)
    {
        // Argument 0 takes the place of the program name, so the first option has index 1.
        arg_text = {""};
        arg_text.insert(arg_text.end(), args.begin(), args.end());
        // The pointers are collected after arg_text is complete. Adding strings later could move
        // the earlier ones and leave these pointers dangling.
        arg_ptrs.clear();
        for (const std::string& a : arg_text)
            arg_ptrs.push_back(a.c_str());
        COM_InitArgs(static_cast<int>(arg_ptrs.size()), arg_ptrs.data());
        heap.assign(static_cast<size_t>(heap_size), 0);
        Memory_Init(heap.data(), heap_size);
        command_list = nullptr;  // the records were on the old hunk
        host_start_params.base_dir = base.path().c_str();
        host_start_params.cache_dir = nullptr;
        com_search_list = nullptr;  // a test may start more than once
        // Cleared so that a -proghack given in an earlier test does not carry over into this
        // mount.
        com_prog_hack = 0;
        COM_MountFileSystem();
    }

    // Relies on kit::WriteFile making missing parents: no test creates vy1 or corvalen before its
    // first Put.
    void Put(const std::string& relative, const std::string& text) { kit::WriteFile(base / relative, B(text)); }
    void PutPak(const std::string& relative, const std::vector<kit::PakFile>& files)
    {
        kit::WriteFile(base / relative, kit::BuildPak(files));
    }

    // The file's text as loaded, or "<missing>".
    std::string Load(const char* name, int kind = LOAD_HUNK)
    {
        unsigned char* data = COM_LoadFile(name, kind);
        if (!data)
            return "<missing>";
        // The loader puts a zero byte after the contents and leaves it out of com_loaded_length.
        // Checking it here covers the rule on each successful load.
        EXPECT_EQ(data[com_loaded_length], 0);
        return std::string(reinterpret_cast<char*>(data), static_cast<size_t>(com_loaded_length));
    }

    // The search path from the head: directories end in "/", packs are their file names,
    // both relative to the base directory.
    std::vector<std::string> SearchOrder()
    {
        std::vector<std::string> out;
        std::string prefix = base.path() + "/";
        for (SearchPath* s = com_search_list; s; s = s->next) {
            // An entry with a pack pointer is a pack; without one it is a directory.
            std::string name = s->pack ? s->pack->filename : std::string(s->filename) + "/";
            // Searching backwards from position 0 is a test for a leading prefix. Names outside
            // the base directory, such as a memory pack's "maps/m1.bsp", stay as they are.
            if (name.rfind(prefix, 0) == 0)
                name = name.substr(prefix.size());
            out.push_back(name);
        }
        return out;
    }
};

TEST_F(FileSystem, GameDirectoriesMountInOptionOrder)
{
    // Each mount goes in at the head, so the order reads backwards: vy1 was mounted first and is
    // searched last. Of two -data options the later one wins, and the -game directory ends up on
    // top even when it comes first among the arguments. Nothing was put on disk here, so a
    // directory gets its entry without existing beforehand.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> order;
        std::string mod;
    } cases[] = {
        {{}, {"corvalen/", "vy1/"}, ""},
        {{"-talvo", "-merrasin"}, {"merrasin/", "talvo/", "corvalen/", "vy1/"}, ""},
        {{"-game", "mod", "-data", "d1", "-data", "d2"}, {"mod/", "d2/", "d1/", "corvalen/", "vy1/"}, "mod"},
        {{"-data"}, {"corvalen/", "vy1/"}, ""},  // an option without its value is ignored
        {{"-game"}, {"corvalen/", "vy1/"}, ""},
    };
    for (const Case& c : cases) {
        Start(c.args);
        EXPECT_EQ(SearchOrder(), c.order) << testing::PrintToString(c.args);
        EXPECT_EQ(std::string(com_mod_name), c.mod);
        // The directory that receives writes is the head of the list. The last character is
        // dropped because SearchOrder adds a slash: "mod/" becomes "mod".
        EXPECT_EQ(std::string(com_game_dir), base / c.order.front().substr(0, c.order.front().size() - 1));
    }
}

TEST_F(FileSystem, BaseDirectoryFromOptionOrStartParamsWithoutTrailingSlash)
{
    TempDir other;
    std::string with_slash = other.path() + "/";
    arg_text = {"", "-basedir", with_slash};
    std::vector<const char*> argv = {"", "-basedir", with_slash.c_str()};
    COM_InitArgs(3, argv.data());
    heap.assign(8 << 20, 0);
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    command_list = nullptr;  // the records were on the old hunk
    // Names a different directory from the option, so the result below also shows that -basedir
    // wins over the start parameters.
    host_start_params.base_dir = base.path().c_str();
    COM_MountFileSystem();
    EXPECT_EQ(std::string(com_game_dir), other.path() + "/corvalen");

    std::string base_slash = base.path() + "/";
    std::vector<const char*> none = {""};
    COM_InitArgs(1, none.data());
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    command_list = nullptr;  // the records were on the old hunk
    // Dropped as in Start, so that entries of the first mount do not stay linked below those of
    // the second.
    com_search_list = nullptr;
    host_start_params.base_dir = base_slash.c_str();
    COM_MountFileSystem();
    EXPECT_EQ(std::string(com_game_dir), base.path() + "/corvalen");
}

TEST_F(FileSystem, PacksAndDirectoriesAreSearchedInOrder)
{
    Put("vy1/loose.txt", "vy1 loose");
    PutPak("vy1/pak0.pak", {{"loose.txt", B("vy1 pak")}, {"only_vy1.txt", B("vy1 only")}});
    Put("vy1/both.txt", "vy1 loose");
    PutPak("corvalen/pak0.pak", {{"both.txt", B("corvalen pak0")}, {"cp.txt", B("pak0")}, {"pp.txt", B("pak0")}});
    PutPak("corvalen/pak1.pak", {{"pp.txt", B("pak1")}});
    PutPak("corvalen/extra.cpak", {{"cp.txt", B("cpak")}});
    // A name with a leading dot has to be skipped while listing. Opening this one would end the
    // mount with the "is not a packfile" error.
    Put("corvalen/.hidden.pak", "not a pack at all");
    Put("mod/both.txt", "mod loose");
    Start({"-game", "mod"});

    // Within one directory the loose files are mounted first, then the .pak files by name, then
    // the .cpak files, each at the head. Corvalen therefore reads extra.cpak, pak1, pak0, loose
    // files.
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"mod/", "corvalen/extra.cpak", "corvalen/pak1.pak",
                                                       "corvalen/pak0.pak", "corvalen/", "vy1/pak0.pak", "vy1/"}));
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"loose.txt", "vy1 pak"},     // a pack beats a loose file of its own directory
        {"both.txt", "mod loose"},    // a later directory beats everything before it
        {"cp.txt", "cpak"},           // a .cpak beats a .pak of the same directory
        {"pp.txt", "pak1"},           // the later of two packs by name
        {"only_vy1.txt", "vy1 only"},
        {"ONLY_VY1.TXT", "<missing>"},  // names in packs are case-sensitive
        {"nothing.txt", "<missing>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.name), c.text) << c.name;
}

TEST_F(FileSystem, GameOptionDirectoryReceivesWrites)
{
    Start({"-game", "mod"});
    const char text[] = "saved";
    // The path is relative to com_game_dir, and the missing save directory is made on the way.
    // Length 5 leaves out the terminator of the array.
    COM_WriteFile("save/s0.sav", text, 5);
    EXPECT_EQ(kit::ReadFile(base / "mod/save/s0.sav"), B("saved"));
    EXPECT_EQ(Load("save/s0.sav"), "saved");
}

TEST_F(FileSystem, PathOptionReplacesTheSearchPath)
{
    Put("vy1/a.txt", "vy1");
    Put("dir/a.txt", "dir");
    // A decoy: the dot in the directory's name must not decide what kind of entry "dir.v2/q.pak"
    // is, and the directory itself is not mounted. The text of b.txt therefore has to come from
    // p.pak.
    Put("dir.v2/b.txt", "not this");
    PutPak("p.pak", {{"a.txt", B("pak")}, {"b.txt", B("pak b")}});
    PutPak("dir.v2/q.pak", {{"c.txt", B("q")}});
    PutPak("r.cpak", {{"d.txt", B("r")}});
    // The values of -path run up to the next option and each goes in at the head, so the last is
    // searched first. That is why dir, given after p.pak, supplies a.txt, and why vy1/a.txt plays
    // no part.
    Start({"-path", base / "p.pak", base / "dir", base / "dir.v2/q.pak", base / "r.cpak", "-game", "mod"});

    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"r.cpak", "dir.v2/q.pak", "dir/", "p.pak"}));
    EXPECT_EQ(Load("a.txt"), "dir");
    EXPECT_EQ(Load("b.txt"), "pak b");
    EXPECT_EQ(Load("c.txt"), "q");
    EXPECT_EQ(Load("d.txt"), "r");
    // The game directory of the ordinary mount stays the one written to.
    EXPECT_EQ(std::string(com_game_dir), base / "mod");
}

TEST_F(FileSystem, PathOptionEndsAtNextOptionAndFailsOnMissingPack)
{
    Put("dir/a.txt", "dir");
    // A word starting with a plus ends the list just as one starting with a minus does. Otherwise
    // "+map" and "start" would show up as directories.
    Start({"-path", base / "dir", "+map", "start"});
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"dir/"}));

    std::string missing = base / "missing.pak";
    // COM_OpenPack itself returns null for a missing pack. For a pack named by the user on the
    // command line, that null becomes a fatal error.
    EXPECT_FATAL(Start({"-path", missing}), "Couldn't load packfile: " + missing);
}

TEST_F(FileSystem, ProgHackSkipsTheFirstEntryForProgsOnly)
{
    Put("mod/progs.dat", "mod progs");
    Put("mod/other.dat", "mod other");
    Put("corvalen/progs.dat", "corvalen progs");
    Start({"-game", "mod", "-proghack"});
    EXPECT_EQ(com_prog_hack, 1);
    // The head is mod/, so the search for this one name begins at corvalen/. The next check shows
    // that other names still begin at the head.
    EXPECT_EQ(Load("progs.dat"), "corvalen progs");
    EXPECT_EQ(Load("other.dat"), "mod other");
}

TEST_F(FileSystem, EmptyAndMissingFiles)
{
    Put("vy1/empty.txt", "");
    Start({});
    unsigned char* data = COM_LoadFile("empty.txt", LOAD_HUNK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(com_loaded_length, 0);
    // An empty file is a success: a pointer to nothing but the terminator. com_loaded_length is 0
    // for a missing file too, so the pointer or this length, 0 against -1, is what tells the two
    // apart.
    EXPECT_EQ(com_last_file_length, 0);

    EXPECT_EQ(COM_LoadFile("missing.txt", LOAD_HUNK), nullptr);
    EXPECT_EQ(com_loaded_length, 0);
    EXPECT_EQ(com_last_file_length, -1);
}

TEST_F(FileSystem, EveryLoadKindDeliversTheBytes)
{
    Put("vy1/f.txt", "contents");
    Start({});
    EXPECT_EQ(Load("f.txt", LOAD_ZONE), "contents");
    EXPECT_EQ(Load("f.txt", LOAD_HUNK), "contents");
    EXPECT_EQ(Load("f.txt", LOAD_SCRATCH), "contents");
    EXPECT_EQ(Load("f.txt", LOAD_BUFFER), "contents");  // no buffer given: scratch
    // The file exists, so the kind alone causes the failure.
    EXPECT_FATAL(COM_LoadFile("f.txt", 3), "COM_LoadFile: bad usehunk");
}

TEST_F(FileSystem, BufferTakesAFileOnlyWithItsTerminator)
{
    // 1023 characters and the terminator fill the 1024-byte buffer exactly. The other file would
    // need 1025, so it is loaded elsewhere and the buffer is not used; a caller must read through
    // the returned pointer.
    Put("vy1/1023.txt", std::string(1023, 'a'));
    Put("vy1/1024.txt", std::string(1024, 'b'));
    Start({});
    unsigned char buffer[1024];
    unsigned char* data = COM_LoadFileToBuffer("1023.txt", buffer, sizeof buffer);
    EXPECT_EQ(data, buffer);
    EXPECT_EQ(buffer[1022], 'a');
    EXPECT_EQ(buffer[1023], 0);

    data = COM_LoadFileToBuffer("1024.txt", buffer, sizeof buffer);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, buffer);
    EXPECT_EQ(data[1023], 'b');
    EXPECT_EQ(data[1024], 0);
}

TEST_F(FileSystem, ScratchThatDoesNotFitIsFatal)
{
    // A file of 3 MiB against the 2 MiB given to Start cannot fit, whatever else is in memory.
    // Running out of scratch is fatal, not a null result.
    Put("vy1/big.bin", std::string(3 << 20, 'x'));
    Start({}, 2 << 20);
    EXPECT_FATAL(COM_LoadFileToTemp("big.bin"), "COM_LoadFile: not enough space for big.bin");
}

TEST_F(FileSystem, FilesInAPackByHandleAndByStream)
{
    PutPak("vy1/pak0.pak", {{"a.txt", B("alpha")}, {"b.txt", B("bravo!")}});
    Start({});
    // The pack's handle is shared and stays open: loading twice works.
    EXPECT_EQ(Load("a.txt"), "alpha");
    EXPECT_EQ(Load("a.txt"), "alpha");

    FILE* stream = nullptr;
    // Returns the entry's length, not the pack's, and leaves the stream at the entry's first byte.
    // That lies behind the pack's header, which is why the position is above 0.
    EXPECT_EQ(COM_FindFileStream("b.txt", &stream), 6);
    ASSERT_NE(stream, nullptr);
    EXPECT_GT(ftell(stream), 0);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, 6, stream), 6u);
    EXPECT_EQ(std::string(buf), "bravo!");
    // The stream belongs to the caller, unlike the pack's shared handle.
    fclose(stream);

    int handle;
    EXPECT_EQ(COM_FindFileHandle("missing", &handle), -1);
    EXPECT_EQ(handle, -1);
    // Exactly one of the two outputs must be asked for. Giving both, or neither, is a programming
    // error and stops the program even though the file exists.
    EXPECT_FATAL(COM_FindFile("a.txt", &handle, &stream), "COM_FindFile: both handle and file set");
    EXPECT_FATAL(COM_FindFile("a.txt", nullptr, nullptr), "COM_FindFile: neither handle or file set");
}

TEST_F(FileSystem, LooseFilesAreCopiedToTheCacheDirectory)
{
    Put("vy1/maps/a.txt", "original");
    Start({"-cachedir", base / "cache"});
    EXPECT_EQ(Load("maps/a.txt"), "original");
    // The cache repeats the whole source path below its own directory. The source path already
    // starts with a slash, so the two are joined as they stand.
    std::string cached = base / "cache" + base / "vy1/maps/a.txt";
    EXPECT_EQ(kit::ReadFile(cached), B("original"));
    // From then on the cached copy is what is read.
    kit::WriteFile(cached, B("cached"));
    EXPECT_EQ(Load("maps/a.txt"), "cached");
}

TEST_F(FileSystem, CacheDirectoryJoinsARelativePathWithASeparator)
{
    TempDir cwd_base;
    kit::WriteFile(cwd_base / "vy1/a.txt", B("rel"));
    // The current directory belongs to the whole process, so it is restored before the temporary
    // directory goes away and before other tests run.
    std::string old = fs::current_path();
    fs::current_path(cwd_base.path());
    std::string cache = base / "cache";
    std::vector<const char*> argv = {"", "-cachedir", cache.c_str()};
    COM_InitArgs(3, argv.data());
    heap.assign(8 << 20, 0);
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    command_list = nullptr;  // the records were on the old hunk
    // Search entries become "./vy1" and the like, with no leading slash. Without an added
    // separator the cached copy would land in "cache./vy1" beside the cache directory.
    host_start_params.base_dir = ".";
    COM_MountFileSystem();
    EXPECT_EQ(Load("a.txt"), "rel");
    fs::current_path(old);
    EXPECT_EQ(kit::ReadFile(cache + "/./vy1/a.txt"), B("rel"));
}

TEST_F(FileSystem, CacheDirectoryValueWithMinusMeansNoCache)
{
    Put("vy1/a.txt", "x");
    // "-none" is taken as the value of -cachedir, not as an option of its own. Its leading minus
    // leaves the cache root empty, and loading goes on straight from the source.
    Start({"-cachedir", "-none"});
    EXPECT_EQ(com_cache_root[0], 0);
    EXPECT_EQ(Load("a.txt"), "x");
}

TEST(GamePath, CheckRefusesPathsThatLeaveTheTree)
{
    // A ".." is refused when it is a whole component, even in "a/..", which would not leave the
    // tree. Dots that are part of a longer name pass, as in "..foo", "a/..." and "a..b/c". A
    // leading slash, an empty or null path and ".." next to a backslash are refused as well.
    // Exactly MAX_GAME_PATH characters are allowed, and one more is not.
    struct Case {
        std::string path;
        int ok;
    } cases[] = {
        {"maps/e1m1.bsp", 1}, {"progs.dat", 1}, {"..foo", 1}, {"a/...", 1}, {"a/./b", 1}, {"a..b/c", 1},
        {std::string(MAX_GAME_PATH, 'a'), 1},
        {"", 0}, {"../x", 0}, {"..", 0}, {"/etc/passwd", 0}, {"a/../../b", 0}, {"a/..", 0},
        {"a\\..\\b", 0}, {"..\\x", 0}, {std::string(MAX_GAME_PATH + 1, 'a'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COM_CheckGamePath(c.path.c_str()), c.ok) << c.path;
    EXPECT_EQ(COM_CheckGamePath(nullptr), 0);
}

TEST_F(FileSystem, RefusedGamePathsAreNotFoundAndNotWritten)
{
    // Lies one level above vy1 and mod, so "../secret.txt" does lead to a real file. A missing
    // result can then come only from the path check.
    Put("secret.txt", "outside the game tree");
    Put("vy1/inside.txt", "inside");
    Start({"-game", "mod"});
    // Has to exist for the emptiness check at the end.
    fs::create_directories(base / "mod");
    for (const char* name : {"../secret.txt", "../../secret.txt", "mod/../../secret.txt", "/etc/passwd"}) {
        int handle = 0;
        EXPECT_EQ(COM_FindFileHandle(name, &handle), -1) << name;
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(COM_LoadFile(name, LOAD_HUNK), nullptr) << name;
    }
    EXPECT_EQ(Load("inside.txt"), "inside");

    const std::string long_name(400, 'n');
    // The results show on disk alone. The backslash name would be an ordinary file inside mod on
    // Linux, and "a/../../escape.txt" could leave a directory a behind, so mod must stay entirely
    // empty as well as the places outside it.
    for (const std::string& name : {std::string("../escape.txt"), std::string("a/../../escape.txt"),
                                    base / "abs.txt", std::string("..\\escape.txt"), long_name})
        COM_WriteFile(name.c_str(), "x", 1);
    EXPECT_FALSE(fs::exists(base / "escape.txt"));
    EXPECT_FALSE(fs::exists(base / "abs.txt"));
    EXPECT_TRUE(fs::is_empty(base / "mod"));
}

TEST_F(FileSystem, CreateDirsMakesEveryParent)
{
    Start({});
    std::string path = base / "x/y/z/file.txt";
    // The last component is taken as a file name and is not created.
    COM_CreateDirs(path.c_str());
    EXPECT_TRUE(fs::is_directory(base / "x/y/z"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileSystem, FindArgFromFindsEachOccurrence)
{
    // The indices are 1 "-data", 2 "a", 3 "-x", 4 "-data" and 5 "b". The start index is included
    // in the search, so going on from a hit means passing its index plus 1. Index 0 is the
    // program's place, which leaves 0 free to mean not found.
    Start({"-data", "a", "-x", "-data", "b"});
    EXPECT_EQ(COM_FindArgFrom("-data", 1), 1);
    EXPECT_EQ(COM_FindArgFrom("-data", 2), 4);
    EXPECT_EQ(COM_FindArgFrom("-data", 5), 0);
    EXPECT_EQ(COM_FindArgFrom("-none", 1), 0);
}

// ---------------------------------------------------------------------------------------
// The lookup memo
// ---------------------------------------------------------------------------------------

TEST_F(FileSystem, LookupsWithTheMemoFindWhatLookupsWithoutItFind)
{
    Put("vy1/a.txt", "base a");
    Put("vy1/sub/deep/d.txt", "deep");
    Put("mod/sub/b.txt", "mod b");
    // Makes mod/a.txt a directory above the regular file vy1/a.txt. A lookup of "a.txt" must pass
    // over it and go on down the path, while "a.txt/x" must go through it.
    Put("mod/a.txt/x", "under a file named a.txt");
    fs::create_directories(base / "mod/empty");
    Start({"-game", "mod"});  // corvalen is missing
    const char* names[] = {"a.txt",       "sub/b.txt",  "sub/deep/d.txt", "sub//b.txt", "sub/deep//d.txt",
                           "sub/c.txt",   "nodir/x.txt", "nodir/y/z.txt", "a.txt/x",    "a.txt/y",
                           "sub",         "sub/",       "empty",          "empty/e",    "missing.txt",
                           "sub/deep/d",  "vy1/a.txt"};
    // Collected before the memo opens, so these answers come from the disk and serve as the
    // reference for both passes.
    std::vector<std::string> without;
    for (const char* name : names)
        without.push_back(Load(name));
    EXPECT_EQ(without[0], "base a");  // mod/a.txt is a directory
    EXPECT_EQ(without[1], "mod b");
    EXPECT_EQ(without[8], "under a file named a.txt");
    COM_LookupMemoScope memo;
    // Twice each: asked of the disk, then answered from the memo.
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < std::size(names); i++) {
            EXPECT_EQ(Load(names[i]), without[i]) << names[i] << " pass " << pass;
            int handle = 5;
            const int length = COM_FindFileHandle(names[i], &handle);
            EXPECT_EQ(length, without[i] == "<missing>" ? -1 : static_cast<int>(without[i].size())) << names[i];
            // A loose file's handle is the caller's to close, or the repeated lookups would eat
            // into the 255 slots. A missing file gives -1 and has nothing to close.
            if (handle > 0)
                Sys_CloseFile(handle);
        }
}

TEST_F(FileSystem, LookupMemoAnswersFromMemoryUntilItCloses)
{
    Start({});
    {
        COM_LookupMemoScope outer;
        // Asking is what fills the memo: one name is missing from an existing directory, the other
        // has a missing directory as well.
        EXPECT_EQ(Load("late.txt"), "<missing>");
        EXPECT_EQ(Load("later/b.txt"), "<missing>");
        // Written behind the file system's back: the memo still holds what the disk said.
        Put("vy1/late.txt", "late");
        Put("vy1/later/b.txt", "b");
        {
            COM_LookupMemoScope inner;  // shares the outer memo
            EXPECT_EQ(Load("late.txt"), "<missing>");
        }
        // The file is on disk by now, so this would find it if closing the inner scope had dropped
        // the shared memo.
        EXPECT_EQ(Load("late.txt"), "<missing>");
        EXPECT_EQ(Load("later/b.txt"), "<missing>");
    }
    EXPECT_EQ(Load("late.txt"), "late");
    EXPECT_EQ(Load("later/b.txt"), "b");
}

TEST_F(FileSystem, LookupMemoStartsOverOnEveryWriteAndSearchPathChange)
{
    Start({});
    COM_LookupMemoScope memo;
    // The order of the cases matters, since they all work on one search path. Mounting puts other/
    // above corvalen/ and vy1/; the memory pack comes on top and goes again; then the entry after
    // the head, corvalen/, is removed; and last other/ is dropped, leaving vy1/. The last case
    // calls no function of the file system, so the changed head has to be noticed at the next
    // lookup.
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a write", [] { COM_WriteFile("w.txt", "w", 1); }},
        {"a write by path", [this] { COM_WriteFilePath((base / "vy1/p.txt").c_str(), "p", 1); }},
        {"new directories", [this] { COM_CreateDirs((base / "vy1/dirs/x").c_str()); }},
        {"a directory mounted", [this] { COM_MountGameDir((base / "other").c_str()); }},
        {"a memory pack added", [] { COM_AddMemoryPack("maps/m.bsp", nullptr, 0, reinterpret_cast<const unsigned char*>(""), 0); }},
        {"memory packs removed", [] { COM_RemoveMemoryPacks(); }},
        {"an entry below the head removed", [] { COM_RemoveSearchPath(com_search_list->next); }},
        {"the head replaced behind the file system's back", [] { com_search_list = com_search_list->next; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The new files go to vy1, so that entry must survive every case; a reordered list of
        // cases would fail here.
        ASSERT_EQ(SearchOrder().back(), "vy1/") << c.what;
        // A file the memo knows to be missing, then a directory it knows to be missing.
        const std::string file = "f" + std::to_string(n) + ".txt", dir = "d" + std::to_string(n) + "/g.txt";
        // New names each round, f0.txt then f1.txt, because files from earlier rounds are still on
        // disk.
        n++;
        EXPECT_EQ(Load(file.c_str()), "<missing>") << c.what;
        EXPECT_EQ(Load(dir.c_str()), "<missing>") << c.what;
        Put("vy1/" + file, "file");
        Put("vy1/" + dir, "dir");
        // Still missing although it is on disk, so the memo is answering, and the finds below are
        // due to the change alone.
        EXPECT_EQ(Load(file.c_str()), "<missing>") << c.what;
        c.change();
        EXPECT_EQ(Load(file.c_str()), "file") << c.what;
        EXPECT_EQ(Load(dir.c_str()), "dir") << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Malformed packs
// ---------------------------------------------------------------------------------------

TEST_F(FileSystem, MalformedPacksAreRefusedWithTheirName)
{
    Start({});
    kit::Bytes good = kit::BuildPak({{"a.txt", B("aaaa")}, {"b.txt", B("bb")}});
    // The limit is 2048 entries: one pack lies just over it and the other exactly on it.
    std::vector<kit::PakFile> many(2049, kit::PakFile{"x", {}});
    std::vector<kit::PakFile> most(2048, kit::PakFile{"x", {}});

    struct Case {
        const char* what;
        kit::Bytes bytes;
        std::string error;  // "" when the pack opens
    };
    std::vector<Case> cases;
    // Changes one 32-bit field in a copy, so each case has a single fault and good stays intact
    // for the next.
    auto patched = [&](size_t at, int32_t v) { return kit::WithI32(good, at, v); };
    cases.push_back({"good", good, ""});
    cases.push_back({"2048 entries", kit::BuildPak(most), ""});
    kit::Bytes magic = good;
    magic[0] = 'K';
    cases.push_back({"bad magic", magic, "%s is not a packfile"});
    cases.push_back({"five bytes", kit::Bytes(good.begin(), good.begin() + 5), "%s is not a packfile"});
    cases.push_back({"2049 entries", kit::BuildPak(many), "%s has 2049 files"});
    // The length is taken as unsigned before it is divided by the 64 bytes of an entry: 4294967295
    // / 64 = 67108863. As a signed number, -1 / 64 would be 0 and would look like an empty pack.
    cases.push_back({"negative directory length", patched(kit::kPakDirLengthAt, -1), "%s has 67108863 files"});
    cases.push_back({"directory past the end", patched(kit::kPakDirOffsetAt, 1000), "COM_OpenPack: %s has a bad directory"});
    cases.push_back({"negative directory offset", patched(kit::kPakDirOffsetAt, -64), "COM_OpenPack: %s has a bad directory"});
    cases.push_back({"length -1", patched(kit::PakEntryLenAt(good, 1), -1), "COM_OpenPack: %s has a bad entry: b.txt"});
    cases.push_back({"negative position", patched(kit::PakEntryPosAt(good, 0), -4), "COM_OpenPack: %s has a bad entry: a.txt"});
    cases.push_back({"oversized entry", patched(kit::PakEntryLenAt(good, 0), 5000), "COM_OpenPack: %s has a bad entry: a.txt"});
    // 0x7FFFFFF0 + 0x20 is 0x80000010, which is negative as a signed 32-bit number. A plain
    // comparison of that sum with the file size would let the entry pass.
    cases.push_back({"position and length wrap", [&] {
                         kit::Bytes b = patched(kit::PakEntryPosAt(good, 1), 0x7FFFFFF0);
                         kit::PatchI32(b, kit::PakEntryLenAt(good, 1), 0x20);
                         return b;
                     }(),
                     "COM_OpenPack: %s has a bad entry: b.txt"});
    // The directory is at the end of the pack, so cutting 10 bytes leaves its last entry
    // incomplete.
    cases.push_back({"truncated", kit::Bytes(good.begin(), good.end() - 10), "COM_OpenPack: %s has a bad directory"});

    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        std::string path = base / ("case" + std::to_string(i) + ".pak");
        kit::WriteFile(path, c.bytes);
        if (c.error.empty()) {
            PackRecord* pack = COM_OpenPack(path.c_str());
            ASSERT_NE(pack, nullptr) << c.what;
            EXPECT_GT(pack->numfiles, 0) << c.what;
        } else {
            std::string text = c.error;
            text.replace(text.find("%s"), 2, path);
            SCOPED_TRACE(c.what);
            EXPECT_FATAL(COM_OpenPack(path.c_str()), text);
        }
    }
    // A pack that is not there gives null, not an error, and leaves the decision to the caller.
    EXPECT_EQ(COM_OpenPack((base / "missing.pak").c_str()), nullptr);
}

TEST_F(FileSystem, PackThatFailsToOpenEndsItsDirectoryListing)
{
    PutPak("vy1/a.pak", {{"a.txt", B("a")}});
    fs::create_directories(base / "vy1/b.pak");  // listed, but cannot be opened
    PutPak("vy1/c.pak", {{"c.txt", B("c")}});
    PutPak("vy1/d.cpak", {{"d.txt", B("d")}});
    Start({});
    // The .pak files are taken by name: a.pak mounts, b.pak fails and ends that listing, so c.pak
    // is not reached. The .cpak files are listed separately, so d.cpak still mounts.
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"corvalen/", "vy1/d.cpak", "vy1/a.pak", "vy1/"}));
}

TEST_F(FileSystem, PackTruncatedAfterMountGivesNoPartialFile)
{
    PutPak("vy1/pak0.pak", {{"a.txt", B("first")}, {"b.txt", B(std::string(100000, 'b'))}});
    Start({});
    // Keeps the 12-byte header, the 5 bytes of a.txt and half of b.txt. The directory at the end
    // is cut off too, but the mount has already read it.
    fs::resize_file(base / "vy1/pak0.pak", 12 + 5 + 50000);
    // The read comes up short, and the load must then fail as a whole and not hand out 50000 good
    // bytes. The load of a.txt below shows that the pack remains usable.
    EXPECT_EQ(Load("b.txt", LOAD_ZONE), "<missing>");
    EXPECT_EQ(com_loaded_length, 0);
    EXPECT_EQ(Load("a.txt"), "first");
}

// ---------------------------------------------------------------------------------------
// Packs held in memory
// ---------------------------------------------------------------------------------------

// Reads a built pack's directory the way the map loader does.
static std::vector<PackEntry> DirectoryOf(const kit::Bytes& pak, int origin)
{
    // The header holds the directory's offset at byte 4 and its length at byte 8. origin is added
    // just to find the header: the offsets stored in the pack already count from the start of the
    // container.
    int32_t dirofs, dirlen;
    memcpy(&dirofs, pak.data() + origin + 4, 4);
    memcpy(&dirlen, pak.data() + origin + 8, 4);
    std::vector<PackEntry> out(static_cast<size_t>(dirlen / 64));
    for (size_t i = 0; i < out.size(); i++) {
        const uint8_t* raw = pak.data() + dirofs + i * 64;
        memset(out[i].name, 0, sizeof out[i].name);
        // A name may fill all 56 bytes and then has no terminator, so the copy is bounded by the
        // field. The position and length follow at bytes 56 and 60 of the 64-byte entry.
        memcpy(out[i].name, raw, strnlen(reinterpret_cast<const char*>(raw), 56));
        memcpy(&out[i].filepos, raw + 56, 4);
        memcpy(&out[i].filelen, raw + 60, 4);
    }
    return out;
}

TEST_F(FileSystem, MemoryPacksJoinAtTheHeadAndLeaveTogether)
{
    Put("vy1/a.txt", "disk a");
    Put("vy1/b.txt", "disk b");
    Start({});
    // A container with 100 bytes in front of its pack, as in a map file.
    kit::Bytes map(100, 0xEE);
    // The 100 tells the builder where the pack will begin, so that its stored positions count from
    // the start of the map.
    kit::Bytes pak = kit::BuildPak({{"a.txt", B("memory a")}}, 100);
    map.insert(map.end(), pak.begin(), pak.end());
    std::vector<PackEntry> dir = DirectoryOf(map, 100);
    COM_AddMemoryPack("maps/m1.bsp", dir.data(), static_cast<int>(dir.size()), map.data(), static_cast<int>(map.size()));

    int handle = -5;
    EXPECT_EQ(COM_FindFileHandle("a.txt", &handle), 8);
    // 0 means found but held in memory, with no file handle to read or close. A missing file would
    // give -1.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Load("a.txt"), "memory a");
    // A stream never reads a pack held in memory: the file on disk is found instead.
    FILE* stream = nullptr;
    EXPECT_EQ(COM_FindFileStream("a.txt", &stream), 6);
    ASSERT_NE(stream, nullptr);
    fclose(stream);

    // A second memory pack below a directory mounted later: removal finds both.
    kit::Bytes pak2 = kit::BuildPak({{"b.txt", B("memory b")}});
    std::vector<PackEntry> dir2 = DirectoryOf(pak2, 0);
    COM_AddMemoryPack("maps/m2.bsp", dir2.data(), 1, pak2.data(), static_cast<int>(pak2.size()));
    Put("late/c.txt", "late");
    COM_MountGameDir((base / "late").c_str());
    // The later mount sits above both memory packs, so removing them means unlinking from the
    // middle of the list while keeping the head.
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"late/", "maps/m2.bsp", "maps/m1.bsp", "corvalen/", "vy1/"}));

    COM_RemoveMemoryPacks();
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"late/", "corvalen/", "vy1/"}));
    EXPECT_EQ(Load("a.txt"), "disk a");
    EXPECT_EQ(Load("b.txt"), "disk b");
}

TEST_F(FileSystem, MemoryPackWithAnEntryOutsideItsCopyIsRefused)
{
    Start({});
    kit::Bytes pak = kit::BuildPak({{"a.txt", B("memory a")}});
    std::vector<PackEntry> dir = DirectoryOf(pak, 0);
    dir[0].filelen = -1;
    // A bad memory pack is reported through Host_Error, which arrives here as a HostAbort
    // exception, whereas a bad pack on disk is fatal.
    try {
        COM_AddMemoryPack("maps/bad.bsp", dir.data(), 1, pak.data(), static_cast<int>(pak.size()));
        ADD_FAILURE() << "expected Host_Error";
    } catch (const HostAbort& e) {
        EXPECT_STREQ(e.text, "COM_AddMemoryPack: maps/bad.bsp has a bad entry: a.txt");
    }
    // The entries are checked before the pack is linked in, so a refused pack leaves the search
    // path unchanged.
    EXPECT_EQ(SearchOrder(), (std::vector<std::string>{"corvalen/", "vy1/"}));
}
