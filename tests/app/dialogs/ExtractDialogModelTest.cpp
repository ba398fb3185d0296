// The destination proposed for a set spanned over removable disks, as a rule on
// paths: nothing on the set's drive (however the path is spelled), else what the
// options propose, else the last folder extracted to, else the home folder.
#include "app/dialogs/ExtractDialogModel.h"

#include "platform/FakeFileSystem.h"
#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(ExtractDialogModel, NoFolderOfTheSetsDriveIsProposed) {
    mvtest::DesktopFixture desktop;
    mvtest::TempDir dir;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    const std::string stick = (dir / "stick").string();
    fake.AddDrive(stick, 1 << 20, platform::DriveKind::Removable, "", 1);
    const std::string set = stick + "/sets/set.zip";
    const std::string out = (dir / "out").string(), other = (dir / "stick2").string();
    const std::string home = desktop.Home().string();
    const struct {
        std::string proposed, last, expected;
    } cases[] = {
        {out, "", out},                           // the options' proposal lies elsewhere
        {stick + "/sets", out + "/", out + "/"},  // the set's own folder
        {stick, "", home},                        // the drive's root, nothing used yet
        {stick + "/", stick + "/x", home},        // the last folder on the drive too
        {out + "/../stick/a", other, other},      // a path through ".." onto the drive
        {other + "/a", "", other + "/a"},         // a name that only begins like the drive's
        {"", "", home},                           // no proposal at all
        {"  ", " " + out + " ", " " + out + " "}, // blanks: the text is handed on as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed + " | " + c.last);
        EXPECT_EQ(ExtractFolderForSpannedSet(c.proposed, set, c.last), c.expected);
    }
}

} // namespace
} // namespace mv
