#include "core/conproc.h"
#include "core/dedicated.h"
#include "core/sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// The console on two pipes: the test types into one and reads the echo from the other.
class DedicatedConsole : public testing::Test {
protected:
    int typed[2] = {-1, -1};
    int shown[2] = {-1, -1};

    void SetUp() override
    {
        ASSERT_EQ(pipe(typed), 0);
        ASSERT_EQ(pipe2(shown, O_NONBLOCK), 0);
        sys_dedicated_mode = 1;
        sys_console_input = typed[0];
        sys_console_output = shown[1];
        sys_console_length = 0;
        sys_return_on_enter = 0;
    }
    void TearDown() override
    {
        for (int fd : {typed[0], typed[1], shown[0], shown[1]})
            if (fd >= 0)
                close(fd);
    }
    void Type(const std::string& text)
    {
        ASSERT_EQ(write(typed[1], text.data(), text.size()), (ssize_t)text.size());
    }
    std::string Shown()
    {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(shown[0], buf, sizeof buf)) > 0;)
            out.append(buf, (size_t)n);
        return out;
    }
    // Every line the console returns for what is typed now.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const char* line; (line = Sys_ConsoleInput());)
            lines.push_back(line);
        return lines;
    }
};

using LineList = std::vector<std::string>;

TEST_F(DedicatedConsole, LinesAreEchoedAndEdited)
{
    struct Case {
        std::string typed;
        LineList lines;
        std::string echo;
    } cases[] = {
        {"status\n", {"status"}, "status\r\n"},
        {"echo a\necho b\n", {"echo a", "echo b"}, "echo a\r\necho b\r\n"},
        // Backspace (and a terminal's DEL) removes the last character; too many do nothing.
        {"ab\bc\x7f" "d\n", {"ad"}, "ab\b \bc\b \bd\r\n"},
        {"\b\bx\n", {"x"}, "\b \b\b \bx\r\n"},
        // Control codes and bytes above 126 are ignored; an empty Enter returns nothing.
        {"\x01q\xe9\x1b\n\n", {"q"}, "q\r\n\r\n"},
        // A carriage return and line feed are one Enter; a lone carriage return is one too.
        {"a\r\nb\r", {"a", "b"}, "a\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        EXPECT_EQ(Lines(), c.lines) << c.typed;
        EXPECT_EQ(Shown(), c.echo) << c.typed;
    }
}

TEST_F(DedicatedConsole, PartialLineWaitsForEnter)
{
    Type("ech");
    EXPECT_EQ(Lines(), LineList{});
    Type("o hi\n");
    EXPECT_EQ(Lines(), LineList{"echo hi"});
}

TEST_F(DedicatedConsole, LongLines)
{
    // Exactly 256 characters are one whole line.
    std::string full(256, 'a');
    full[255] = 'z';
    Type(full + "\n");
    EXPECT_EQ(Lines(), LineList{full});

    // Past 256 the line starts over: 300 characters give the 257th on.
    std::string text;
    for (int i = 0; i < 300; i++)
        text += (char)('a' + i % 26);
    Type(text + "\n");
    EXPECT_EQ(Lines(), LineList{text.substr(256)});
}

TEST_F(DedicatedConsole, EmptyEnterEndsAFatalWait)
{
    sys_return_on_enter = 1;
    Type("\n");
    EXPECT_EQ(Lines(), LineList{"\r"});
    sys_return_on_enter = 0;

    Type("\n");
    Sys_WaitForConsoleLine(60);  // returns on the Enter typed before
    EXPECT_EQ(sys_return_on_enter, 0);
}

TEST_F(DedicatedConsole, FatalWaitReturnsAtEndOfInput)
{
    close(typed[1]);
    typed[1] = -1;
    Sys_WaitForConsoleLine(60);  // nothing can be typed: no 60-second idle
    EXPECT_EQ(Lines(), LineList{});
}

TEST_F(DedicatedConsole, NothingUnlessDedicated)
{
    sys_dedicated_mode = 0;
    Type("echo\n");
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    Sys_DedicatedPrint("%s", "hidden");
    EXPECT_EQ(Shown(), "");
}

TEST_F(DedicatedConsole, PrintIsCutAt1023Characters)
{
    std::string text(1500, 'p');
    Sys_DedicatedPrint("%s", text.c_str());
    EXPECT_EQ(Shown(), text.substr(0, 1023));
}

TEST_F(DedicatedConsole, TypedTextOfTheProxyJoinsTheInput)
{
    int proxy[2];
    ASSERT_EQ(pipe2(proxy, O_NONBLOCK), 0);
    sys_console_typed = proxy[0];
    ASSERT_EQ(write(proxy[1], "ec", 2), 2);
    Type("");
    EXPECT_EQ(Lines(), LineList{});
    Type("ho x\n");
    EXPECT_EQ(Lines(), LineList{"echo x"});
    ASSERT_EQ(write(proxy[1], "status\r", 7), 7);
    EXPECT_EQ(Lines(), LineList{"status"});
    sys_console_typed = -1;
    close(proxy[0]);
    close(proxy[1]);
}

// ---------------------------------------------------------------------------------------
// The screen and the proxy's requests

static std::string ScreenLine(int line)
{
    char buf[CONSOLE_COLUMNS + 1] = {};
    EXPECT_EQ(Sys_ScreenRead(line, buf, CONSOLE_COLUMNS), CONSOLE_COLUMNS);
    std::string s(buf, CONSOLE_COLUMNS);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(DedicatedConsole, ScreenFillsScrollsAndWraps)
{
    ASSERT_EQ(Sys_ScreenSetSize(80, 3), 1);
    Sys_DedicatedPrint("one\ntwo\n");
    EXPECT_EQ(ScreenLine(0), "one");
    EXPECT_EQ(ScreenLine(1), "two");
    EXPECT_EQ(ScreenLine(2), "");
    Sys_DedicatedPrint("three\nfour");
    EXPECT_EQ(ScreenLine(0), "two");
    EXPECT_EQ(ScreenLine(1), "three");
    EXPECT_EQ(ScreenLine(2), "four");
    // Carriage return, backspace and a tab; a full row wraps to the next.
    Sys_DedicatedPrint("\rF\tx\by\n");
    EXPECT_EQ(ScreenLine(1), "F       y");  // the tab blanks up to column 8
    Sys_DedicatedPrint("%s", (std::string(80, 'w') + "rap").c_str());
    EXPECT_EQ(ScreenLine(1), std::string(80, 'w'));
    EXPECT_EQ(ScreenLine(2), "rap");
    EXPECT_EQ(Sys_ScreenRead(3, nullptr, 0), -1);
    EXPECT_EQ(Sys_ScreenRead(-1, nullptr, 0), -1);
}

// A shared view as the controlling process lays it out.
struct View {
    std::vector<uint8_t> bytes;
    explicit View(size_t size) : bytes(size, 0xEE) {}
    void Word(size_t at, int32_t v) { memcpy(&bytes[at], &v, 4); }
    int32_t Word(size_t at) const
    {
        int32_t v;
        memcpy(&v, &bytes[at], 4);
        return v;
    }
    std::string Text(size_t at) const { return std::string((const char*)&bytes[at]); }
    void Serve() { ConProc_ServeRequest(bytes.data(), bytes.size()); }
};

TEST_F(DedicatedConsole, ProxyTypesText)
{
    int proxy[2];
    ASSERT_EQ(pipe2(proxy, O_NONBLOCK), 0);
    conproc_input = proxy[1];
    sys_console_typed = proxy[0];

    View view(64);
    view.Word(0, 2);
    strcpy((char*)&view.bytes[4], "status\n");
    view.Serve();
    EXPECT_EQ(view.Word(0), 1);
    EXPECT_EQ(view.Text(4), "status\r");  // the line feed is a carriage return here too
    EXPECT_EQ(Lines(), LineList{"status"});

    // Text without a terminator inside the view is typed up to the view's end.
    View tight(10);
    tight.Word(0, 2);
    memcpy(&tight.bytes[4], "echo\nx", 6);
    tight.Serve();
    EXPECT_EQ(tight.Word(0), 1);
    EXPECT_EQ(Lines(), LineList{"echo"});
    Type("\n");
    EXPECT_EQ(Lines(), LineList{"x"});

    sys_console_typed = -1;
    conproc_input = -1;
    close(proxy[0]);
    close(proxy[1]);
}

TEST_F(DedicatedConsole, ProxyReadsLinesWithinTheView)
{
    ASSERT_EQ(Sys_ScreenSetSize(80, 25), 1);
    Sys_DedicatedPrint("first\nsecond\n");

    View view(4096);
    view.Word(0, 3);
    view.Word(4, 0);
    view.Word(8, 1);
    view.Serve();
    EXPECT_EQ(view.Word(0), 1);
    std::string text = view.Text(4);
    ASSERT_EQ(text.size(), 160u);  // two lines of 80
    EXPECT_EQ(text.substr(0, 6), "first ");
    EXPECT_EQ(text.substr(80, 7), "second ");

    struct Case {
        size_t size;
        int32_t first, last;
        int32_t result;
        size_t length;
    } cases[] = {
        {4096, 24, 24, 1, 80},          // the last line
        {4096, 20, 30, 1, 5 * 80},      // stops at the end of the screen
        {4096, 25, 25, 0, 0},           // no such line
        {4096, -1, 3, 0, 0},
        {4096, 3, 1, 1, 0},             // an empty range reads nothing
        {100, 0, 24, 1, 95},            // cut to the view, terminator included
        {12, 0, 0, 1, 7},
        {11, 0, 0, 0, 0},               // no room for both line numbers
        {4096, 0, INT32_MAX, 1, 25 * 80},
        {4096, INT32_MIN + 1, INT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        View v(c.size);
        v.Word(0, 3);
        v.Word(4, c.first);
        if (c.size >= 12)
            v.Word(8, c.last);
        v.Serve();
        EXPECT_EQ(v.Word(0), c.result) << c.size << " " << c.first << " " << c.last;
        if (c.result == 1) {
            EXPECT_EQ(strnlen((const char*)&v.bytes[4], c.size - 4), c.length)
                << c.size << " " << c.first << " " << c.last;
        }
    }
}

TEST_F(DedicatedConsole, ProxyHeightRequests)
{
    View view(16);
    view.Word(0, 5);
    view.Word(4, 50);
    view.Serve();
    EXPECT_EQ(view.Word(0), 1);
    view.Word(0, 4);
    view.Serve();
    EXPECT_EQ(view.Word(0), 1);
    EXPECT_EQ(view.Word(4), 50);

    // More lines than allowed give the largest height; none is a failure.
    view.Word(0, 5);
    view.Word(4, 100000);
    view.Serve();
    EXPECT_EQ(view.Word(0), 1);
    EXPECT_EQ(Sys_ScreenHeight(), CONSOLE_MAX_LINES);
    view.Word(0, 5);
    view.Word(4, 0);
    view.Serve();
    EXPECT_EQ(view.Word(0), 0);
    EXPECT_EQ(Sys_ScreenHeight(), CONSOLE_MAX_LINES);

    // Other codes leave the view as it was.
    View other(16);
    other.Word(0, 7);
    std::vector<uint8_t> before = other.bytes;
    other.Serve();
    EXPECT_EQ(other.bytes, before);
}

TEST(ConProc, StartsOnlyWithAllThreeDescriptors)
{
    ConProc_Init(5, 0, 7);
    EXPECT_EQ(conproc_done_event, -1);
    EXPECT_EQ(sys_console_typed, -1);
    ConProc_Shutdown();  // nothing to stop
}
