// The type names of the archive list: the shared MIME database's description of a
// file by its name alone, in the language asked for.
#include "platform/desktop/Mime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace mv {
namespace {

// Whether the shared MIME database is installed, seen from its files in the data
// folders (not through the lookups under test, which would skip a broken one).
bool MimeDatabaseInstalled() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::error_code ec;
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(dir + "/mime/globs2", ec) &&
            std::filesystem::exists(dir + "/mime/image/png.xml", ec))
            return true;
    return false;
}

TEST(MimeTypeComment, DescribesAFileByItsNameInTheLanguageAsked) {
    if (!MimeDatabaseInstalled()) GTEST_SKIP() << "no shared MIME database on this machine";
    EXPECT_EQ(MimeTypeOfPath("x.png"), "image/png");
    const std::string text = MimeTypeComment("a.txt", "en");
    const std::string png = MimeTypeComment("folder\\b.png", "en");
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(png.empty());
    EXPECT_NE(text, png);
    EXPECT_NE(png.find("PNG"), std::string::npos) << png;
    // The name decides, in any case and behind a folder of either separator.
    EXPECT_EQ(MimeTypeComment("docs/B.PNG", "en"), png);
    // Portuguese and Spanish where the database has them, English otherwise.
    EXPECT_NE(MimeTypeComment("b.png", "pt_BR"), png);
    EXPECT_NE(MimeTypeComment("b.png", "es"), png);
    EXPECT_EQ(MimeTypeComment("b.png", "xx"), png);
    // No known type: no text.
    EXPECT_EQ(MimeTypeComment("a.zzqqunknown", "en"), "");
    // A name with "/" at its end is a folder's: the folder type's text.
    EXPECT_NE(MimeTypeComment("folder/", "en"), "");
    EXPECT_NE(MimeTypeComment("folder/", "en"), png);
    EXPECT_EQ(MimeTypeComment("", "en"), "");
}

} // namespace
} // namespace mv
