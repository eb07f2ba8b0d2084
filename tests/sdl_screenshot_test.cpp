// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frontends/sdl/sdl_screenshot.h"
#include "media/png_file.h"
#include "os/user_dirs.h"

namespace glyph {
namespace {

namespace fs = std::filesystem;

// Checks the path of a screenshot from configuration to disk: finding the user-dirs file, reading
// the pictures folder out of its text, naming the shot and writing it as a PNG. The lookup tests
// pass the environment values and file text in as arguments, so they depend on neither the real
// environment nor a real home. The saving tests work on real files in a scratch folder, and share
// one fixed time so that the names can be predicted and made to collide.
TEST(SdlScreenshot, UserDirsFileFollowsXdgConfigHomeOnlyWhenAbsolute) {
    EXPECT_EQ(os::userDirsFile("/etc/cfg", "/home/ann"), fs::path("/etc/cfg/user-dirs.dirs"));
    EXPECT_EQ(os::userDirsFile(nullptr, "/home/ann"), fs::path("/home/ann/.config/user-dirs.dirs"));
    EXPECT_EQ(os::userDirsFile("", "/home/ann"), fs::path("/home/ann/.config/user-dirs.dirs"));
    // A relative value is ignored just as an unset or empty one is, and the path falls back to
    // .config under the home folder.
    EXPECT_EQ(os::userDirsFile("cfg", "/home/ann"), fs::path("/home/ann/.config/user-dirs.dirs"));
}

TEST(SdlScreenshot, PicturesFolderFromUserDirs) {
    struct Case {
        const char* what;
        // nullopt stands for a file that is not there, as distinct from one that lacks the
        // setting.
        std::optional<std::string> userDirs;
        const char* home;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "/home/ann", "/home/ann/Pictures"},
        {"no setting for pictures", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/ann",
         "/home/ann/Pictures"},
        {"under home", "# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ann",
         "/home/ann/Bilder"},
        {"absolute", "XDG_PICTURES_DIR=\"/srv/shots/\"", "/home/ann", "/srv/shots"},
        {"blanks and no final newline", "  XDG_PICTURES_DIR = \"$HOME/A B\"", "/home/ann",
         "/home/ann/A B"},
        {"shell quoting", R"(XDG_PICTURES_DIR="$HOME/say \"hi\" \\ \$x")", "/home/ann",
         R"(/home/ann/say "hi" \ $x)"},
        {"the last setting counts",
         "XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n", "/home/ann",
         "/home/ann/New"},
        {"home itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann", "/home/ann"},
        {"home itself with a slash", "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/ann", "/home/ann"},
        {"relative form is not one of the desktop's", "XDG_PICTURES_DIR=\"Pics\"\n", "/home/ann",
         "/home/ann/Pictures"},
        {"another variable's prefix", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", "/home/ann",
         "/home/ann/Pictures"},
        {"unclosed quote", "XDG_PICTURES_DIR=\"$HOME/Pics\n", "/home/ann", "/home/ann/Pictures"},
        {"a longer name", "XDG_PICTURES_DIR_OLD=\"$HOME/Pics\"\n", "/home/ann",
         "/home/ann/Pictures"},
        {"commented out", "#XDG_PICTURES_DIR=\"$HOME/Pics\"\n", "/home/ann", "/home/ann/Pictures"},
        {"no home, absolute setting", "XDG_PICTURES_DIR=\"/srv/shots\"", "", "/srv/shots"},
        {"no home at all", "XDG_PICTURES_DIR=\"$HOME/Pics\"", "", "."},
    };
    for (const Case& c : cases) {
        // The view points into the string held by the case, which outlives the call. Both arms
        // need the optional type spelled out, as nullopt alone has no common type with a
        // string_view.
        const std::optional<std::string_view> text =
            c.userDirs ? std::optional<std::string_view>(*c.userDirs) : std::nullopt;
        // Path comparison counts a trailing slash as a further, empty element, so "/srv/shots/"
        // has to come back as "/srv/shots" to match.
        EXPECT_EQ(os::picturesDir(text, c.home), c.expected) << c.what;
    }
}

// A folder of this process's own, as several test runs may share the build.
fs::path scratch(const std::string& name) {
    const fs::path dir =
        fs::path(GLYPH_TEST_OUTPUT) / "sdl_screenshot" / (name + "-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id left. The folder is not made again here,
    // so a test that needs it must create it.
    fs::remove_all(dir);
    return dir;
}

// A different single digit in each field from month to second, so a swapped field or a missing
// zero shows in the name: 1, 2, 3, 4, 5 becomes 0102-030405. tm_year counts from 1900 and tm_mon
// from 0.
std::tm sampleTime() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 2;
    time.tm_hour = 3;
    time.tm_min = 4;
    time.tm_sec = 5;
    return time;
}

TEST(SdlScreenshot, NamesCarryTheTimeAndThenACount) {
    // A count of 1 adds no suffix; numbers appear from 2 on.
    EXPECT_EQ(screenshotName(sampleTime(), 1), "glyph-leaps-20260102-030405.png");
    EXPECT_EQ(screenshotName(sampleTime(), 2), "glyph-leaps-20260102-030405-2.png");
    EXPECT_EQ(screenshotName(sampleTime(), 13), "glyph-leaps-20260102-030405-13.png");
}

TEST(SdlScreenshot, SavingNeverReplacesAnEarlierFile) {
    // Neither this folder nor its parent exists yet, so saving has to create both levels.
    const fs::path dir = scratch("saving") / "new folder";
    const RgbImage image{2, 1, {0xff0000, 0x0000ff}};

    // The folder is made, then each shot of the same second takes the next name.
    const std::optional<fs::path> first = saveScreenshot(dir, image, sampleTime());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, dir / "glyph-leaps-20260102-030405.png");
    // A file of another program under the next name is left as it is.
    const fs::path foreign = dir / "glyph-leaps-20260102-030405-2.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next save looks for a free name.
    std::ofstream(foreign) << "not ours";
    const std::optional<fs::path> third = saveScreenshot(dir, image, sampleTime());
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, dir / "glyph-leaps-20260102-030405-3.png");
    // Eight bytes is the length of "not ours".
    EXPECT_EQ(fs::file_size(foreign), 8u);

    // Reading both back also shows that the later save left the first picture intact.
    for (const fs::path& file : {*first, *third}) {
        RgbImage read;
        ASSERT_TRUE(readPng(file, read)) << file;
        EXPECT_EQ(read.pixels, image.pixels);
    }
}

TEST(SdlScreenshot, AFolderThatCannotBeMadeSavesNothing) {
    const fs::path base = scratch("blocked");
    // An ofstream makes no folders, so the base must exist before the blocking file is written.
    fs::create_directories(base);
    std::ofstream(base / "file") << "x"; // a file where the folder should be
    EXPECT_FALSE(saveScreenshot(base / "file" / "shots", RgbImage{1, 1, {0}}, sampleTime()));
    // A picture that cannot be written leaves no empty file behind.
    EXPECT_FALSE(saveScreenshot(base, RgbImage{}, sampleTime()));
    // Count 1 gives the plain name, the one a first shot in this folder would take.
    EXPECT_FALSE(fs::exists(base / screenshotName(sampleTime(), 1)));
}

} // namespace
} // namespace glyph
