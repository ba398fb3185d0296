// The volumes the browsers' Computer view lists, from a mount table and a sysfs of the
// test's own: folders only (a file bound over a sysfs attribute, as a tool that makes
// loop devices read as removable does, is none), and every removable medium wherever
// it is mounted, a stick on a loop device too; other loop devices (mounted images)
// and pseudo file systems stay out.
#include "platform/desktop/ShellNamespace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace mv::desktop {
namespace {

namespace fs = std::filesystem;

TEST(ComputerVolumes, FoldersOnlyAndEveryRemovableMediumWhereverMounted) {
    mvtest::TempDir t;
    // The sysfs: a USB stick (8:16), a fixed disk (8:0), loop0 made removable, loop1 not.
    const fs::path sys = t / "sys";
    mvtest::WriteFileText(sys / "devices/usb/sdb/removable", "1\n");
    mvtest::WriteFileText(sys / "devices/usb/sdb/sdb1/partition", "1\n");
    mvtest::WriteFileText(sys / "devices/ata/sda/removable", "0\n");
    mvtest::WriteFileText(sys / "devices/ata/sda/sda1/partition", "1\n");
    mvtest::WriteFileText(sys / "devices/virtual/block/loop0/removable", "1\n");
    mvtest::WriteFileText(sys / "devices/virtual/block/loop1/removable", "0\n");
    fs::create_directories(sys / "dev/block");
    for (const auto& [number, target] : {std::pair<const char*, const char*>{"8:17", "../../devices/usb/sdb/sdb1"},
                                         {"8:1", "../../devices/ata/sda/sda1"},
                                         {"7:0", "../../devices/virtual/block/loop0"},
                                         {"7:1", "../../devices/virtual/block/loop1"}})
        ASSERT_EQ(::symlink(target, (sys / "dev/block" / number).c_str()), 0);
    // The mount points: folders, and a plain file with a file bound over it.
    for (const char* folder : {"media/usb", "work/sticks/disk", "home", "snap/core", "proc", "net"})
        fs::create_directories(t / folder);
    mvtest::WriteFileText(t / "sysattr/removable", "1\n");
    const auto at = [&](const char* path) { return (t / path).string(); };

    const struct {
        std::string mountPoint;
        const char* type;
        const char* source;
        unsigned major, minor;
        bool listed;
    } cases[] = {
        {at("media/usb"), "vfat", "/dev/sdb1", 8, 17, true},              // a stick where the desktop mounts it
        {at("work/sticks/disk"), "ext4", "/dev/loop0", 7, 0, true},       // a removable loop device anywhere
        {at("home"), "ext4", "/dev/sda1", 8, 1, true},                    // a fixed disk
        {at("snap/core"), "squashfs", "/dev/loop1", 7, 1, false},         // a mounted image
        {at("sysattr/removable"), "ext4", "/dev/sdb1", 8, 17, false},     // a file bound over a file
        {at("sysattr/removable"), "ext4", "/dev/sda1", 8, 1, false},
        {at("net"), "nfs4", "server:/export", 0, 50, true},               // a network file system
        {at("proc"), "proc", "proc", 0, 20, false},                       // no device behind it
        {at("no-such-folder"), "ext4", "/dev/sdb1", 8, 17, false},        // gone since
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountPoint + " " + c.source);
        platform::MountEntry m;
        m.MountPoint = c.mountPoint;
        m.FileSystemName = c.type;
        m.Source = c.source;
        m.Major = c.major;
        m.Minor = c.minor;
        const std::vector<std::string> volumes = VolumeMountPoints({m}, sys.string());
        std::vector<std::string> expected{"/"};
        if (c.listed) expected.push_back(c.mountPoint);
        EXPECT_EQ(volumes, expected);
    }
}

} // namespace
} // namespace mv::desktop
