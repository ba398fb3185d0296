// The shared text and desktop toolkit: one set of blanks, ASCII case folding,
// XML text, desktop-entry quoting that desktop-file-validate accepts and that
// reads back as the same argument, and the XDG base folders' relative-value rule.
#include "platform/DesktopEntryEscapes.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"

#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

namespace mv::platform {
namespace {

namespace fs = std::filesystem;

TEST(TextTools, TrimRemovesTheSixBlanksOnly) {
    // Only space, tab, CR, LF, vertical tab and form feed are stripped, and only at the two ends;
    // inner runs such as "a  b" stay.
    const std::pair<std::string, std::string> cases[] = {
        {" \t\r\n\v\fkey = value \t\r\n\v\f", "key = value"},
        {"", ""},
        {" \t ", ""},
        {"\x01 a \x01", "\x01 a \x01"},             // control characters are text
        {"\xc2\xa0" "a\xc2\xa0", "\xc2\xa0" "a\xc2\xa0"}, // so is a no-break space
        {"a  b", "a  b"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Trim(in), out);
    }
}

TEST(TextTools, CaseFoldingTouchesAsciiLettersOnly) {
    // Bytes outside ASCII pass through unchanged in both directions.
    EXPECT_EQ(LowerAscii("ReadMe.TXT \xc3\x89" "t\xc3\xa9"), "readme.txt \xc3\x89" "t\xc3\xa9");
    EXPECT_EQ(UpperAscii("zip-1.0 \xc3\xa9"), "ZIP-1.0 \xc3\xa9");
    EXPECT_TRUE(SameTextAscii("Colunas", "COLUNAS"));
    EXPECT_FALSE(SameTextAscii("Colunas", "Coluna"));
    EXPECT_FALSE(SameTextAscii("\xc3\x89", "\xc3\xa9")); // not folded outside ASCII
}

TEST(TextTools, XmlTextEscapesMarkupAndDoubleQuotes) {
    // "<", ">", "&" and double quotes become entities, while single quotes are left as they are.
    EXPECT_EQ(XmlText("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;'d'");
    EXPECT_EQ(XmlText("plain *.zip"), "plain *.zip");
}

// The Exec value read back as the Desktop Entry Specification reads it: the
// string escapes first, then the quoting, then "%%" as a literal "%".
std::vector<std::string> ExecArguments(const std::string& value) {
    // In the first pass, a backslash before s, n, t or r becomes a space, newline, tab or CR. Any
    // other escaped character stands for itself, and a lone trailing backslash is kept.
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            text += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            text += value[i];
        }
    }
    std::vector<std::string> args;
    std::string arg;
    // inArg records that an argument has begun, so a quoted empty argument still counts as one.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a backslash makes the next character literal, including a quote mark.
            if (c == '\\' && i + 1 < text.size()) arg += text[++i];
            else if (c == '"') quoted = false;
            else arg += c;
        } else if (c == ' ') {
            // Unquoted spaces end an argument, and runs of spaces produce no empty arguments.
            if (inArg) args.push_back(arg);
            arg.clear();
            inArg = false;
            continue;
        } else if (c == '"') {
            quoted = true;
        } else {
            arg += c;
        }
        // Every non-space character reaches this line, including the quote marks themselves.
        inArg = true;
    }
    if (inArg) args.push_back(arg);
    for (std::string& a : args) { // "%%" stands for "%", quoted or not
        std::string out;
        for (size_t i = 0; i < a.size(); ++i) {
            out += a[i];
            // The second "%" is skipped, so "100%%" reads back as "100%".
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        a = out;
    }
    return args;
}

TEST(DesktopEntryEscapes, ExecArgumentsWithSpecialCharactersValidateAndReadBack) {
    MV_NEED_TOOL("desktop-file-validate");
    const std::vector<std::string> paths = {
        "/opt/My Tools/mvarc",     "/opt/100%/run",        "/opt/a=b/run", "/home/u/\"quoted\" 'name'",
        "/home/u/back\\slash $HOME", "/home/u/%f literally", "",             "/home/u/tab\there", "/home/u/two\nlines",
    };
    std::string exec;
    // Arguments are joined by single spaces, the separator ExecArguments splits on.
    for (const std::string& p : paths) exec += (exec.empty() ? "" : " ") + QuoteExecArgument(p);
    EXPECT_EQ(QuoteExecArgument("/opt/100%/run"), "/opt/100%%/run"); // never a field code
    // Splitting and unescaping exec must give back every path, including the empty one and those
    // holding a tab or a newline.
    EXPECT_EQ(ExecArguments(exec), paths) << exec;

    mvtest::TempDir dir;
    const fs::path entry = dir / "morvelan-special.desktop";
    mvtest::WriteFileText(entry, "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue("Paths\twith\\odd\nones") +
                                     "\nExec=" + exec + "\n");
    const auto result = mvtest::Run("desktop-file-validate " + mvtest::Quote(entry.string()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Empty output means no warnings either, not merely a zero exit code.
    EXPECT_EQ(result.output, "") << exec;
}

TEST(XdgFolders, RelativeOrEmptyValuesAreIgnored) {
    mvtest::DesktopFixture desk;
    EXPECT_EQ(XdgConfigHome(), desk.Config().string());
    EXPECT_EQ(XdgDataHome(), desk.Data().string());
    EXPECT_EQ(XdgDataDirs(), std::vector<std::string>{(desk.Root() / "usr/share").string()});

    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("XDG_DATA_HOME", "", 1);
    // The relative "share" and the empty entry between "::" are both dropped.
    setenv("XDG_DATA_DIRS", "share:/opt/share/::/usr/share", 1);
    setenv("XDG_CONFIG_DIRS", "etc/xdg", 1);
    // A relative XDG_CONFIG_HOME falls back to Home/.config, and an empty XDG_DATA_HOME falls back
    // to Home/.local/share.
    EXPECT_EQ(XdgConfigHome(), (desk.Home() / ".config").string());
    EXPECT_EQ(XdgDataHome(), (desk.Home() / ".local/share").string());
    EXPECT_EQ(XdgDataDirs(), (std::vector<std::string>{"/opt/share", "/usr/share"}));
    // With its only entry relative, XDG_CONFIG_DIRS yields the default "/etc/xdg".
    EXPECT_EQ(XdgConfigDirs(), std::vector<std::string>{"/etc/xdg"});
    unsetenv("XDG_DATA_DIRS");
    // With XDG_DATA_DIRS unset, the default list is "/usr/local/share" followed by "/usr/share".
    EXPECT_EQ(XdgDataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

} // namespace
} // namespace mv::platform
