// The composition root with fakes: what it installs process-wide (the language, the
// sound back end, the shell verbs' prompts, the help and the verbs' error boxes)
// reaches the fakes, and a main window built on the parts it answers asks the fakes
// for its file icons, its next-disk prompt, its extract dialog, its wizard and its
// script manager, and lets its messages run through the fake pump.
#include "app/CompositionRoot.h"

#include "app/commands/CommandLine.h"
#include "app/common/LangStr.h"
#include "app/common/Sounds.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/session/ArchiveList.h"
#include "app/session/ArchiveOpener.h"
#include "app/settings/Options.h"
#include "archive/framework/ZipCommon.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace mv {
namespace {

namespace fs = std::filesystem;

// What the fakes were asked, in order.
struct Calls {
    std::vector<std::string> log;
    int pumps = 0;
};

class TRecordingSound : public TSoundBackEnd {
public:
    explicit TRecordingSound(Calls& calls) : calls(calls) {}
    bool IsPlaying() override { return false; }
    bool Start(const std::string& name, std::span<const uint8_t>) override {
        calls.log.push_back("sound " + name);
        return true;
    }

private:
    Calls& calls;
};

class TFakePrompts : public TOperationPrompts {
public:
    explicit TFakePrompts(Calls& calls) : calls(calls) {}
    int AskNextVolume(const std::string& message, const std::string&) override {
        calls.log.push_back("next volume " + message);
        return 2;
    }

private:
    Calls& calls;
};

TProgramParts FakeParts(Calls& calls) {
    TProgramParts parts;
    parts.LanguageBase = lbSpanish;
    parts.Sound = std::make_unique<TRecordingSound>(calls);
    parts.ShellPrompts.Warning = [&calls](const std::string&) { calls.log.push_back("shell warning"); };
    parts.Help = [&calls](int context) { calls.log.push_back("help " + std::to_string(context)); };
    parts.VerbErrors = [&calls](const std::string& text) { calls.log.push_back("verb error " + text); };
    TMainWindowParts& w = parts.Window;
    w.Prompts = [&calls] {
        calls.log.push_back("prompts");
        return std::make_unique<TFakePrompts>(calls);
    };
    w.ExtractDialog = [&calls](TExtractChoice& choice) {
        calls.log.push_back("extract dialog " + choice.Folder);
        choice.Folder = (fs::path(choice.Folder) / "out").string();
        return true;
    };
    w.RunWizard = [&calls](TForm&, const std::string& archive, const std::vector<std::string>& entries) {
        calls.log.push_back("wizard " + fs::path(archive).filename().string() + " " +
                            std::to_string(entries.size()));
    };
    w.RunScripts = [&calls](TForm&, const std::string& script) {
        calls.log.push_back("scripts [" + script + "]");
    };
    w.FileIconIndex = [](const std::string& name) { return name.ends_with(".txt") ? 7 : 9; };
    w.EnginePump = [&calls] { ++calls.pumps; };
    return parts;
}

bool Has(const Calls& calls, const std::string& entry) {
    return std::find(calls.log.begin(), calls.log.end(), entry) != calls.log.end();
}

TEST(CompositionRoot, InstallsTheFakesProcessWide) {
    mvtest::DesktopFixture desk;
    Calls calls;
    ComposeProgram(FakeParts(calls));
    EXPECT_EQ(LanguageBase(), lbSpanish);
    ReportVerbError("boom");
    EXPECT_TRUE(Has(calls, "verb error boom"));
    std::string made;
    EXPECT_FALSE(CreateNewFolder((desk.Home() / "missing" / "deeper").string(), made));
    EXPECT_TRUE(Has(calls, "shell warning"));
    SetSoundsOption(true);
    SetSoundsEnabled(true);
    PlaySoundRes("CLICK");
    EXPECT_TRUE(Has(calls, "sound CLICK"));

    // The program's own parts put back.
    TProgramParts own;
    own.LanguageBase = lbPortuguese;
    ComposeProgram(std::move(own));
    SetSoundBackEnd(nullptr);
    calls.log.clear();
    ReportVerbError("quiet");
    EXPECT_TRUE(calls.log.empty());
}

TEST(CompositionRoot, TheMainWindowRunsOnTheWindowParts) {
    MV_NEED_TOOL("zip");
    mvtest::DesktopFixture desk;
    EnsureApplication();
    Calls calls;
    TMainWindowParts window = ComposeProgram(FakeParts(calls));
    SetSoundBackEnd(nullptr);
    const fs::path src = desk.Home() / "src";
    fs::create_directories(src);
    mvtest::WriteFileText(src / "a.txt", "text");
    mvtest::WriteFileBytes(src / "b.bin", mvtest::RandomBytes(3000, 1));
    const fs::path zip = desk.Home() / "two.zip";
    const auto r = mvtest::Run("zip -q -X " + mvtest::Quote(zip.string()) + " a.txt b.bin", src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    {
        TFormPrincipal form(nullptr, TMainWindowStart{}, std::move(window));
        EXPECT_EQ(calls.log, std::vector<std::string>{"prompts"});
        form.Opener().OpenArchive(zip.string());
        ASSERT_EQ(form.List().RowCount(), 2);
        std::set<int32_t> icons;
        for (int i = 0; i < 2; ++i) icons.insert(form.List().ImageIndex(i));
        EXPECT_EQ(icons, (std::set<int32_t>{7, 9}));

        form.Options().PastaExtrair = pfFixed;
        form.Options().PastaExtrairFixa = (desk.Home() / "dest").string();
        form.mnuExtrair1Click();
        EXPECT_TRUE(Has(calls, "extract dialog " + (desk.Home() / "dest").string()));
        EXPECT_EQ(mvtest::ReadFileBytes(desk.Home() / "dest" / "out" / "b.bin"),
                  mvtest::RandomBytes(3000, 1));
        EXPECT_GT(calls.pumps, 0);

        form.ExecutaveisBtnClick();
        EXPECT_TRUE(Has(calls, "wizard two.zip 2"));
        form.ScriptsBtnClick();
        EXPECT_TRUE(Has(calls, "scripts []"));
        form.FormClose();
    }
    TProgramParts own;
    own.LanguageBase = lbPortuguese;
    ComposeProgram(std::move(own));
}

// The type names the program gives the archive list, as its start-up sets
// them from the environment's language: the shared MIME database's,
// different for a text and a picture, in the program's language.
TEST(CompositionRoot, FileTypeNamesFromTheMimeDatabase) {
    // Whether the machine has the shared database (its type files under one of the
    // data folders): decided before the program is asked, so that a program that
    // lost the lookup fails here instead of skipping.
    bool database = false;
    {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find(':', at), list.size());
            const std::string dir = list.substr(at, end - at);
            if (!dir.empty() && std::filesystem::exists(dir + "/mime/image/png.xml")) database = true;
            at = end + 1;
        }
    }
    if (!database) GTEST_SKIP() << "no shared MIME database on this machine";
    const char* saved = std::getenv("MORVELAN_LANG");
    const std::string before = saved ? saved : "";
    auto namesIn = [](const char* language) {
        setenv("MORVELAN_LANG", language, 1);
        ComposeProgram(ProgramParts());
        return std::make_pair(TZipCommon::FileTypeName("a.txt"), TZipCommon::FileTypeName("b.png"));
    };
    const auto [text, png] = namesIn("20000");
    const auto png_pt = namesIn("10000").second;
    if (saved)
        setenv("MORVELAN_LANG", before.c_str(), 1);
    else
        unsetenv("MORVELAN_LANG");
    TProgramParts own;
    own.LanguageBase = lbPortuguese;
    ComposeProgram(std::move(own));
    SetFileTypeNameHook(nullptr);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, png);
    EXPECT_NE(png.find("PNG"), std::string::npos) << png;
    EXPECT_NE(png_pt, png);
}

} // namespace
} // namespace mv
