// The resources as the build tree's program finds them: the help pages (one page
// per help context of the forms and the contents, in each language, the contents
// for a context without a page of its own), and a missing stub named with its folders.
#include "app/common/Help.h"
#include "app/common/LangStr.h"
#include "app/common/Resources.h"
#include "app/packager/SfxBuild.h"
#include "app/packager/SfxWizard.h"
#include "platform/AppPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace mv {
namespace {

namespace fs = std::filesystem;

class ProgramResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramPath(std::string(MV_BUILD_DIR) + "/morvelan"); }
    void TearDown() override {
        platform::SetProgramPath("");
        SetLanguageBase(lbPortuguese);
    }
};

TEST_F(ProgramResourcesTest, EveryContextHasItsPageInEveryLanguage) {
    const struct {
        int32_t base;
        const char* folder;
        const char* htmlLang;
    } languages[] = {{lbPortuguese, "pt", "pt-BR"}, {lbEnglish, "en", "en"}, {lbSpanish, "es", "es"}};
    for (const auto& l : languages) {
        SetLanguageBase(l.base);
        for (int context : {0, 1010, 1012, 1014, 1016}) {
            SCOPED_TRACE(std::string(l.folder) + " " + std::to_string(context));
            const std::string page = HelpPagePath(context);
            const std::string name = context ? "topic-" + std::to_string(context) + ".html" : "index.html";
            EXPECT_EQ(fs::path(page).filename().string(), name);
            EXPECT_EQ(fs::path(page).parent_path().filename().string(), l.folder);
            std::ifstream in(page);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find(std::string("<html lang=\"") + l.htmlLang + "\">"), std::string::npos);
            EXPECT_NE(text.find("<dt>"), std::string::npos); // the commands of the form
            // the window has no test command, and its folder pane is above the list
            if (context == 0) {
                for (const char* gone : {"<dt>Test</dt>", "<dt>Testar</dt>", "<dt>Probar</dt>", "below the archive",
                                         "abaixo da lista", "bajo la lista"})
                    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
            }
            const auto lint = mvtest::Run("xmllint --html --noout " + mvtest::Quote(page));
            EXPECT_EQ(lint.output, "");
        }
        // A context without a page of its own opens the contents.
        EXPECT_EQ(fs::path(HelpPagePath(4321)).filename().string(), "index.html");
    }
}

TEST_F(ProgramResourcesTest, AMissingResourceIsNamedWithTheFoldersSearched) {
    SetLanguageBase(lbEnglish);
    EXPECT_EQ(ResourcePath("help/xx/index.html"), "");
    const std::string text = MissingResourceText("VzSfx99.bin");
    EXPECT_EQ(text.rfind("The file \"VzSfx99.bin\" that Morvelan needs was not found. Folders searched:", 0), 0u) << text;
    for (const std::string& dir : platform::ResourceDirs()) EXPECT_NE(text.find("\n" + dir), std::string::npos) << dir;
    EXPECT_EQ(text.find("#512"), std::string::npos);
}

// A program whose stubs are missing says which file it looked for and where, before
// any work, instead of an unexpected error with a number.
TEST_F(ProgramResourcesTest, AnInstallerWithoutItsStubIsRefusedByName) {
    SetLanguageBase(lbEnglish);
    mvtest::TempDir folder;
    platform::SetProgramPath((folder / "bin/morvelan").string());
    const fs::path archive = folder / "app.zip";
    mvtest::WriteFileText(archive, "not read: the stub is looked for first");
    TSfxWizard wizard;
    wizard.Settings().Destino = (folder / "app.run").string();
    TSfxBuilder builder;
    std::vector<std::string> boxes;
    builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
        boxes.push_back(text);
        return 1;
    };
    EXPECT_FALSE(builder.Build(wizard, archive.string()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The file \"VzSfx32.bin\" that Morvelan needs was not found.", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find((folder / "share/morvelan").string()), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("#512"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "app.run"));
}

} // namespace
} // namespace mv
