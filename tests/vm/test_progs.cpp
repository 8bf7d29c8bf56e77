// Program files: the loader's messages and checks, the appended self-call record, program
// sets and calls by name.
#include <functional>

#include "core/common.h"
#include "core/filesys.h"
#include "support/fatal.h"
#include "support/tempdir.h"
#include "vm_fixture.h"

using kit::Bytes;
using kit::ProgHeader;
using kit::Type;

namespace {

// A small program: a global, a field, a builtin and three functions.
Bytes SmallProgram(kit::ProgramBuilder* out = nullptr)
{
    // The field follows the engine's 112 field words, so it gets word 112 and the program has 113.
    // The function "last" must stay at the end of the table, because the self-call test compares
    // the appended record with it.
    kit::ProgramBuilder p;
    int r = p.GlobalFloat("r", 0);
    p.Field("light_lev", Type::Float);
    p.Builtin("noop", 405);
    auto set7 = p.Function("set7");
    set7.Op(kit::OP_STORE_F, p.Float(7), r);
    set7.Done();
    auto add = p.Function("add", {{"x", Type::Float}}, {{"t", Type::Float}});
    add.Op(kit::OP_ADD_F, add.Param(0), p.Float(1), add.Local(0));
    add.Op(kit::OP_STORE_F, add.Local(0), r);
    add.Done();
    p.Function("last").Done();
    // The builder is copied after the build, so the caller can ask the copy where a global or
    // constant ended up in the file.
    Bytes b = p.Build();
    if (out)
        *out = p;
    return b;
}

// Loads an image from memory and gives back the loader's result, the size of one entity. The
// default crc equals the one in the header of a built program, so a plain call counts as a
// standard file. After loading, the set is the current one.
int LoadBytes(const Bytes& b, Progset* set, const char* path = "progs.dat", int crc = 5927)
{
    return PR_LoadProgsetFromMemory(path, b.data(), (int)b.size(), set, crc);
}

}  // namespace

class ProgsTest : public VmTest {};

TEST_F(ProgsTest, LoadedLineAndSystemCrcClassification)
{
    // A standard file of 421,888 bytes: the loaded line with its size rounded down.
    Bytes b = SmallProgram();
    b.resize(421888, 0);
    // Set beforehand because the loader changes it by the kind of file: a standard file leaves it
    // at 1, an enhanced one clears it.
    old_progsdat = 1;
    {
        ConsoleCapture c;
        LoadBytes(b, &progset_progs);
        EXPECT_EQ(c.Text(), " *Loaded progs.dat occupy 412K.\n");
    }
    EXPECT_EQ(old_progsdat, 1);
    // This is the checksum of the whole image, padding included, and not the system CRC in the
    // header that decides the kind of file.
    EXPECT_EQ(progs_file_crc, CRC_OfBlock(b.data(), (int)b.size()));

    // An enhanced file.
    Bytes e = SmallProgram();
    kit::PatchProgHeader(e, ProgHeader::SystemCrc, 65093);
    {
        ConsoleCapture c;
        LoadBytes(e, &progset_progs);
        EXPECT_EQ(c.Text(), "Enhanced Corvalen Mod found. CRC is 65093.\n");
    }
    EXPECT_EQ(old_progsdat, 0);

    // A standard file where something else was expected.
    {
        ConsoleCapture c;
        // The header holds 5927 while the caller expects 1234. That is no error: the file is
        // accepted with a message of its own, and the flag goes back to 1.
        LoadBytes(SmallProgram(), &progset_progs, "progs.dat", 1234);
        EXPECT_EQ(c.Text(), "PelkoKovra or Standard Kovra Compatible Mod. CRC is 5927\n");
    }
    EXPECT_EQ(old_progsdat, 1);
}

TEST_F(ProgsTest, FatalFileErrors)
{
    Bytes version = SmallProgram();
    kit::PatchProgHeader(version, ProgHeader::Version, 7);
    // The message names the path given to the loader, so a different path is used here to show
    // that it is not fixed.
    EXPECT_FATAL(LoadBytes(version, &progset_progs, "maps/x.dat"),
                 "maps/x.dat has wrong version number (7 should be 6)");

    Bytes crc = SmallProgram();
    // A system CRC that is neither the expected one nor one the loader recognises stops the load.
    kit::PatchProgHeader(crc, ProgHeader::SystemCrc, 12345);
    EXPECT_FATAL(LoadBytes(crc, &progset_progs), "Unknowm mod.");

    kit::ProgramBuilder p;
    // The save flag is refused on a field definition, even though the type itself is valid.
    p.RawDef(kit::DefTable::Fields, static_cast<uint16_t>(Type::Float) | kit::kDefSaveGlobal, 5, "bad");
    EXPECT_FATAL(LoadBytes(p.Build(), &progset_progs),
                 "PR_LoadProgset: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
}

TEST_F(ProgsTest, SelfCallRecordIsAppended)
{
    Bytes b = SmallProgram();
    // Read from the file before loading, since the loader adds one record. The file's functions
    // keep indexes 0 to file_functions - 1 and the new record takes the index file_functions.
    const int file_functions = kit::ProgHeaderWord(b, ProgHeader::FunctionsCount);
    LoadBytes(b, &progset_progs);

    ASSERT_EQ(pr_header->functions_count, file_functions + 1);
    const ProgramFunction& self = pr_functions[file_functions];
    const ProgramFunction& last = pr_functions[file_functions - 1];
    EXPECT_EQ(progset_progs.selfcall_function, file_functions);
    // A negative entry can never be the index of a statement, which sets this record apart from
    // functions with code.
    EXPECT_EQ(self.entry_statement, -120);
    // Name, file and parameter base are copied from the last function of the file, while the
    // counts are 0, so a call through this record copies no parameters and saves no locals.
    EXPECT_EQ(self.name_offset, last.name_offset);
    EXPECT_EQ(self.file_offset, last.file_offset);
    EXPECT_EQ(self.param_base, last.param_base);
    EXPECT_EQ(self.param_count, 0);
    EXPECT_EQ(self.local_count, 0);
    // A search by the shared name finds the file's own function.
    EXPECT_EQ(PR_FunctionByName("last"), &last);

    // A file without functions gets a record of zeros but the entry.
    Bytes none = SmallProgram();
    // With no functions there is no last record to copy from, and the loader must not read the one
    // before the table.
    kit::PatchProgHeader(none, ProgHeader::FunctionsCount, 0);
    LoadBytes(none, &progset_progs);
    ASSERT_EQ(pr_header->functions_count, 1);
    EXPECT_EQ(pr_functions[0].entry_statement, -120);
    EXPECT_EQ(pr_functions[0].name_offset, 0);
    EXPECT_EQ(pr_functions[0].param_base, 0);
}

TEST_F(ProgsTest, LoadedImageHoldsTheFileInHostOrder)
{
    kit::ProgramBuilder p;
    Bytes b = SmallProgram(&p);
    // The result is the entity size for 113 field words: the engine's 112 and light_lev.
    EXPECT_EQ(LoadBytes(b, &progset_progs), ED_SizeForFields(113));
    EXPECT_EQ(pr_header->globals_count, p.GlobalCount());
    EXPECT_EQ(pr_header->entity_field_count, 113);
    EXPECT_EQ(pr_globals[p.GlobalOf("on_frame_start")].i, 0);
    EXPECT_EQ(pr_globals[p.Float(7)].f, 7.0f);
    const ProgramFunction* add = PR_FunctionByName("add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->param_count, 1);
    EXPECT_EQ(add->param_sizes[0], 1);
    // The local count includes the parameter: x and t make 2.
    EXPECT_EQ(add->local_count, 2);
    EXPECT_STREQ(PR_GetString(add->file_offset), "kit.kc");
    EXPECT_EQ(pr_statements[add->entry_statement].opcode, kit::OP_ADD_F);
    const ProgramDef* lev = PR_FieldDefByName("light_lev");
    ASSERT_NE(lev, nullptr);
    EXPECT_EQ(lev->def_offset, 112);
    // The definition counts in words, this function in bytes: word 112 is byte 448. An unknown
    // name gives 0, as the next check shows.
    EXPECT_EQ(ED_FieldOffsetOf("light_lev"), 4 * 112);
    EXPECT_EQ(ED_FieldOffsetOf("nothing"), 0);
}

// Files that break a table, an operand, a jump or a record are refused when they load.
TEST_F(ProgsTest, MalformedFilesAreRefusedAtLoad)
{
    // One valid program with a statement for each kind of operand check. The indexes returned by
    // Op and the counts read from the header let each case place a value exactly at the edge of a
    // table.
    kit::ProgramBuilder p;
    int g = p.GlobalFloat("g", 0);
    auto f = p.Function("f", {{"x", Type::Float}}, {{"t", Type::Float}});
    int add = f.Op(kit::OP_ADD_F, g, g, g);
    int addv = f.Op(kit::OP_ADD_V, kit::G_RETURN_VALUE, kit::G_RETURN_VALUE, kit::G_RETURN_VALUE);
    int jump = f.Op(kit::OP_IF, g, 1);
    int go = f.Op(kit::OP_GOTO, 1);
    f.Done();
    const Bytes good = p.Build();
    const int globals = p.GlobalCount();
    const int fn = f.Index();
    const int statements = kit::ProgHeaderWord(good, ProgHeader::StatementsCount);
    const int strings = kit::ProgHeaderWord(good, ProgHeader::StringsSize);
    const int fields = kit::ProgHeaderWord(good, ProgHeader::EntityFieldCount);
    // The unpatched program must load; otherwise the refusals below could come from something
    // other than the patch.
    ASSERT_EQ(LoadBytes(good, &progset_progs) > 0, true);

    // The byte position of a field in the record of function f. It is worked out on the copy being
    // patched.
    auto fpos = [&](Bytes& b, int field) { return kit::ProgRecordPos(b, kit::ProgTable::Functions, fn) + field; };
    // A case is a label, the change made to a copy of the good file and the complete message the
    // loader must stop with.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> patch;
        std::string message;
    };
    const std::string pre = "PR_LoadProgset: progs.dat: ";
    // Most values are the first wrong one. A vector operand at globals - 2 covers three words, the
    // last of them at index globals, one too far. Jumps are relative to their own statement: jump
    // + (statements - jump) = statements is one past the end, and go + (-go - 1) = -1 is one
    // before the start. The limits themselves are valid, so 92 globals and 112 field words would
    // pass.
    const std::vector<Case> cases = {
        {"short file", [](Bytes& b) { b.resize(40); },
         pre + "the file holds 40 bytes, less than a header"},
        {"cut strings", [](Bytes& b) { b.resize(b.size() - 3); },
         pre + "the strings lie outside the file"},
        {"statements past the end",
         [](Bytes& b) { kit::PatchProgHeader(b, ProgHeader::StatementsCount, 1 << 28); },
         pre + "the statements lie outside the file"},
        {"negative table offset",
         [](Bytes& b) { kit::PatchProgHeader(b, ProgHeader::FunctionsOffset, -36); },
         pre + "the functions lie outside the file"},
        {"too few globals", [](Bytes& b) { kit::PatchProgHeader(b, ProgHeader::GlobalsCount, 91); },
         pre + "91 globals, fewer than the engine's 92"},
        {"too few fields", [](Bytes& b) { kit::PatchProgHeader(b, ProgHeader::EntityFieldCount, 111); },
         pre + "111 entity field words (the engine needs 112 to 65536)"},
        {"operand past the globals",
         [&](Bytes& b) { kit::PatchProgStatement(b, add, 3, globals); },
         pre + "statement " + std::to_string(add) + ": operand c (" + std::to_string(globals) +
             ") lies outside the globals"},
        {"negative operand", [&](Bytes& b) { kit::PatchProgStatement(b, add, 1, -1); },
         pre + "statement " + std::to_string(add) + ": operand a (-1) lies outside the globals"},
        {"vector operand at the last word",
         [&](Bytes& b) { kit::PatchProgStatement(b, addv, 2, globals - 2); },
         pre + "statement " + std::to_string(addv) + ": operand b (" + std::to_string(globals - 2) +
             ") lies outside the globals"},
        {"branch past the end",
         [&](Bytes& b) { kit::PatchProgStatement(b, jump, 2, statements - jump); },
         pre + "statement " + std::to_string(jump) + " jumps outside the statements"},
        {"goto before the start",
         [&](Bytes& b) { kit::PatchProgStatement(b, go, 1, -go - 1); },
         pre + "statement " + std::to_string(go) + " jumps outside the statements"},
        {"entry past the statements",
         [&](Bytes& b) { kit::PatchI32(b, fpos(b, kit::FN_ENTRY), statements); },
         pre + "function " + std::to_string(fn) + " starts outside the statements"},
        {"nine parameters", [&](Bytes& b) { kit::PatchI32(b, fpos(b, kit::FN_PARAM_COUNT), 9); },
         pre + "function " + std::to_string(fn) + " has 9 parameters"},
        {"locals past the globals",
         [&](Bytes& b) { kit::PatchI32(b, fpos(b, kit::FN_LOCAL_COUNT), globals); },
         pre + "function " + std::to_string(fn) + " has locals outside the globals"},
        {"negative parameter base",
         [&](Bytes& b) { kit::PatchI32(b, fpos(b, kit::FN_PARAM_BASE), -4); },
         pre + "function " + std::to_string(fn) + " has locals outside the globals"},
        {"parameter words past the globals",
         [&](Bytes& b) { b[fpos(b, kit::FN_PARAM_SIZES)] = 255; },
         pre + "function " + std::to_string(fn) + " has parameters outside the globals"},
        {"function name outside the strings",
         [&](Bytes& b) { kit::PatchI32(b, fpos(b, kit::FN_NAME), strings); },
         pre + "function " + std::to_string(fn) + " names a text outside the string block"},
        {"global definition past the globals",
         [&](Bytes& b) {
             // Bytes 2 and 3 of a definition hold its offset. Both set to 0xFF make 65535, far
             // past the globals of this small program.
             size_t at = kit::ProgRecordPos(b, kit::ProgTable::GlobalDefs, 1);
             b[at + 2] = 0xFF;
             b[at + 3] = 0xFF;
         },
         pre + "global definition 1 lies outside the globals"},
        {"field definition past the fields",
         [&](Bytes& b) {
             size_t at = kit::ProgRecordPos(b, kit::ProgTable::FieldDefs, 1);
             // The offset is stored low byte first. The count of fields is itself the first word
             // outside the entity.
             b[at + 2] = static_cast<uint8_t>(fields);
             b[at + 3] = static_cast<uint8_t>(fields >> 8);
         },
         pre + "field definition 1 lies outside the entity fields"},
        {"definition name outside the strings",
         [&](Bytes& b) { kit::PatchI32(b, kit::ProgRecordPos(b, kit::ProgTable::GlobalDefs, 2) + 4, -1); },
         pre + "global definition 2 names a text outside the string block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case patches a fresh copy, so one change cannot hide or cause the error of the
        // next.
        Bytes b = good;
        c.patch(b);
        EXPECT_FATAL(LoadBytes(b, &progset_progs), c.message);
    }
}

TEST_F(ProgsTest, SelectionOfSets)
{
    LoadBytes(SmallProgram(), &progset_progs);
    // A set that was never loaded holds no program. Selecting it, or null, gives 0 and leaves the
    // current set as it was.
    Progset never{};
    EXPECT_EQ(PR_SelectProgset(&never), 0);
    EXPECT_EQ(PR_SelectProgset(nullptr), 0);
    EXPECT_EQ(pr_current, &progset_progs);

    kit::ProgramBuilder q;
    q.Function("only_here").Done();
    Bytes qb = q.Build();
    LoadBytes(qb, &progset_fx, "fx.dat");
    EXPECT_EQ(pr_current, &progset_fx);
    EXPECT_NE(PR_FunctionByName("only_here"), nullptr);
    // Selecting returns the entity size of the chosen set. Names are looked up in the current set
    // alone, so only_here is no longer found after the switch.
    EXPECT_EQ(PR_SelectProgset(&progset_progs), ED_SizeForFields(113));
    EXPECT_EQ(PR_FunctionByName("only_here"), nullptr);
}

TEST_F(ProgsTest, CallsByNameInOtherSets)
{
    // Both programs have a function set7 and a global r, but store different values, 7 and 8, so
    // the value in r tells which one ran.
    kit::ProgramBuilder pp;
    Bytes progs = SmallProgram(&pp);
    const int r = pp.GlobalOf("r");

    // clogic.dat has its own set7 that stores 8.
    kit::ProgramBuilder cp;
    int cr = cp.GlobalFloat("r", 0);
    auto c7 = cp.Function("set7");
    c7.Op(kit::OP_STORE_F, cp.Float(8), cr);
    c7.Done();
    LoadBytes(cp.Build(), &progset_clogic, "clogic.dat");
    // Loaded second, so that progs.dat is the current set when the call into the other one begins.
    LoadBytes(progs, &progset_progs);

    // Found in clogic.dat, run there, progs.dat current afterwards.
    ProgramFunction* found = PR_CallProgsetFunction("set7", &progset_clogic);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(pr_current, &progset_progs);
    // pr_globals follows the current set, so the other set has to be selected before its r can be
    // read. In progs.dat r is still 0, which shows that its own set7 did not run.
    PR_SelectProgset(&progset_clogic);
    EXPECT_EQ(pr_globals[cr].f, 8.0f);
    PR_SelectProgset(&progset_progs);
    EXPECT_EQ(pr_globals[r].f, 0.0f);
    // The same name in progs.dat is searched afresh there.
    ProgramFunction* own = PR_FunctionByName("set7");
    ASSERT_NE(own, nullptr);
    // The two records must differ: an answer remembered for clogic.dat must not be given for
    // progs.dat. The next check makes sure the record lies inside the current function table.
    EXPECT_NE(own, found);
    EXPECT_TRUE(own >= pr_functions && own < pr_functions + pr_header->functions_count);
    Run("set7");
    EXPECT_EQ(pr_globals[r].f, 7.0f);

    // The set remembers its last name: renaming the function in its strings does not stop a
    // second call.
    EXPECT_STREQ(progset_clogic.cached_name, "set7");
    PR_SelectProgset(&progset_clogic);
    // After this the strings hold "Xet7", so a search through the function table would fail. The
    // call below can succeed only through the remembered name.
    pr_strings[found->name_offset] = 'X';
    PR_SelectProgset(&progset_progs);
    EXPECT_EQ(PR_CallProgsetFunction("set7", &progset_clogic), found);

    // A missing name and an unloaded set give null; progs.dat stays current.
    EXPECT_EQ(PR_CallProgsetFunction("nothing", &progset_clogic), nullptr);
    EXPECT_EQ(pr_current, &progset_progs);
    EXPECT_EQ(PR_CallProgsetFunction("set7", &progset_svhud), nullptr);
    // The function is valid, but the set given with it holds no program, so nothing runs.
    EXPECT_FALSE(PR_CallProgsetFunctionParm(found, &progset_svhud, 1));
}

TEST_F(ProgsTest, FindAndCallWithParameter)
{
    LoadBytes(SmallProgram(), &progset_progs);
    // StatUpdate adds 0.5 to its parameter, so the result proves that the value arrived, and it
    // keeps a copy of game_time as it stood during the call.
    kit::ProgramBuilder hp;
    int hr = hp.GlobalFloat("r", 0);
    int gt = hp.GlobalFloat("seen_time", 0);
    auto su = hp.Function("StatUpdate", {{"v", Type::Float}});
    su.Op(kit::OP_ADD_F, su.Param(0), hp.Float(0.5f), hr);
    su.Op(kit::OP_STORE_F, kit::G_GAME_TIME, gt);
    su.Done();
    Bytes hb = hp.Build();
    LoadBytes(hb, &progset_conproc, "conproc.dat");
    // Loading made conproc.dat current. Switching back lets the checks see which set the search
    // leaves selected.
    PR_SelectProgset(&progset_progs);

    ProgramFunction* f;
    {
        ConsoleCapture c;
        f = PR_FindProgsetFunction("StatUpdate", &progset_conproc);
        ASSERT_NE(f, nullptr);
        const int n = PR_FunctionNumber(f);
        EXPECT_EQ(c.Text(), "Search for StatUpdate function, cache is .\nSearch StatUpdate-" +
                                std::to_string(n) + " Sucesfull.\n");
    }
    // A successful search leaves the set of the found function current, unlike a call by name. The
    // caller has to switch back itself or make the call, which does so.
    EXPECT_EQ(pr_current, &progset_conproc);
    {
        ConsoleCapture c;
        // The second search is answered from the remembered name, as the extra line of output
        // shows, and must give the same record.
        EXPECT_EQ(PR_FindProgsetFunction("StatUpdate", &progset_conproc), f);
        const std::string n = std::to_string(PR_FunctionNumber(f));
        EXPECT_EQ(c.Text(), "Search for StatUpdate function, cache is StatUpdate.\nStatUpdate already know " +
                                n + "!\nSearch StatUpdate-" + n + " Sucesfull.\n");
    }
    {
        ConsoleCapture c;
        EXPECT_EQ(PR_FindProgsetFunction("Nope", &progset_conproc), nullptr);
        EXPECT_EQ(c.Text(), "Search for Nope function, cache is StatUpdate.\nSearch Nope failed.\n");
    }
    // After a failed search progs.dat is current again, although the set searched was current
    // before.
    EXPECT_EQ(pr_current, &progset_progs);
    {
        ConsoleCapture c;
        EXPECT_EQ(PR_FindProgsetFunction("x", &progset_svhud), nullptr);
        EXPECT_EQ(c.Text(), "No game!\n");
    }

    // The parameter reaches param0; conproc.dat calls see the client time in game_time.
    PR_SelectProgset(&progset_conproc);
    // 99 would turn up in seen_time if the call did not write game_time first. The expected 0 is
    // the client time in this test.
    pr_engine_globals->game_time = 99;
    EXPECT_TRUE(PR_CallProgsetFunctionParm(f, &progset_conproc, 2.0f));
    EXPECT_EQ(pr_current, &progset_progs);
    PR_SelectProgset(&progset_conproc);
    // The parameter 2 plus 0.5.
    EXPECT_EQ(pr_globals[hr].f, 2.5f);
    EXPECT_EQ(pr_globals[gt].f, 0.0f);
    // A null function runs nothing and leaves the set current.
    EXPECT_FALSE(PR_CallProgsetFunctionParm(nullptr, &progset_conproc, 1));
    // The null check comes before any switching of sets: a real call would have ended with
    // progs.dat current.
    EXPECT_EQ(pr_current, &progset_conproc);
}

TEST_F(ProgsTest, ServerLoadingStepNeedsProgsDat)
{
    ConsoleCapture c;
    // No game directory is set up here, so the file cannot be found. For progs.dat that ends the
    // server step, after the usual message for a missing file.
    EXPECT_FATAL(PR_LoadServerProgsets(), "PR_LoadProgset: couldn't load progs.dat");
    EXPECT_NE(c.Text().find("Can't load progs.dat gamelogic\n"), std::string::npos);
    // The builtin tables have to be in place even though the load itself failed.
    EXPECT_EQ(progset_progs.builtins, BuiltinTable);
    EXPECT_EQ(progset_clogic.builtins, BuiltinTable);
}

TEST_F(ProgsTest, MissingFileAndTheServerStepFromTheGameDirectory)
{
    {
        ConsoleCapture c;
        // Loading a single set treats a missing file as an ordinary result: a message, the value 0
        // and no image.
        EXPECT_EQ(PR_LoadProgset("nothing.dat", &progset_fx, 5927), 0);
        EXPECT_EQ(c.Text(), "Can't load nothing.dat gamelogic\n");
        EXPECT_EQ(progset_fx.file_image, nullptr);
    }

    TempDir dir;
    kit::ProgramBuilder p;
    // The optional field comes right after the engine's fields, at word 112. This brings the
    // program to 113 field words, as many as SmallProgram has in clogic.dat.
    p.OptionalField("alpha");
    Bytes progs = p.Build();
    ASSERT_TRUE(kit::WriteFile(dir / "progs.dat", progs));
    Bytes clogic = SmallProgram();
    ASSERT_TRUE(kit::WriteFile(dir / "clogic.dat", clogic));
    COM_MountGameDir(dir.path().c_str());
    // The rest depends on reading from the mounted directory, so it is skipped if the file just
    // written cannot be loaded.
    if (!COM_LoadFileToTemp("progs.dat"))
        GTEST_SKIP() << "the file system is not built yet";

    ConsoleCapture c;
    PR_LoadServerProgsets();
    // The order matters: progs.dat is loaded last and so ends up as the current set. A missing
    // svhud.dat is reported but does not stop the step. Sizes are whole units of 1024 bytes,
    // rounded down.
    EXPECT_EQ(c.Text(), " *Loaded clogic.dat occupy " + std::to_string(clogic.size() / 1024) +
                            "K.\nCan't load svhud.dat gamelogic\n *Loaded progs.dat occupy " +
                            std::to_string(progs.size() / 1024) + "K.\n");
    EXPECT_EQ(pr_current, &progset_progs);
    EXPECT_EQ(progs_file_crc, CRC_OfBlock(progs.data(), (int)progs.size()));
    const int size = ED_SizeForFields(113);
    EXPECT_EQ(server_edict_size, size);
    EXPECT_EQ(progset_progs.edict_size, size);
    EXPECT_EQ(progset_clogic.edict_size, size);
    // The size is given to this set too, although its file was not found and its image stays null.
    EXPECT_EQ(progset_svhud.edict_size, size);
    EXPECT_NE(progset_clogic.file_image, nullptr);
    EXPECT_EQ(progset_svhud.file_image, nullptr);
    // Optional fields are kept as byte offsets: word 112 times 4 bytes.
    EXPECT_EQ(pr_optional_fields.alpha, 4 * 112);
}
