// SPDX-License-Identifier: MIT
// The window's remembered settings: the file's lines, damage, the atomic
// save, and the command line winning.
#include "app/settings.h"
#include "file_text.h"
#include "os/user_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "program_run.h"
#ifndef _WIN32
#include "ordinary_user.h"
#endif

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

void writeTextFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(Settings, FileLinesAreReadAndDamageIsRefused) {
    struct Case {
        const char* text;
        bool good;
        WindowSettings settings; // when good
    };
    const Case cases[] = {
        {"", true, {}},
        {"width=1280\nheight=960\nfullscreen=1\nvolume=60\nmute=1\n",
         true,
         {.width = 1280, .height = 960, .fullscreen = true, .volume = 60, .mute = true}},
        {"# note\r\n  volume = 0 \r\n\nfuture=thing\n", true, {.volume = 0}},
        {"volume=101\n", false, {}},
        {"volume=-1\n", false, {}},
        {"volume=2x\n", false, {}},
        {"fullscreen=yes\n", false, {}},
        {"width=0\n", false, {}},
        {"just some words\n", false, {}},
        {"\x01\x02\x03", false, {}},
        {"hall=https://hall.example.org/glyph\n", true, {.hall = "https://hall.example.org/glyph"}},
        {"hall=http://127.0.0.1:8080\n", true, {.hall = "http://127.0.0.1:8080"}},
        {"hall=\n", true, {}},
        {"hall=ftp://hall.example.org\n", false, {}},
        {"hall=http://a b\n", false, {}},
        {"renderer=software\n", true, {.renderer = "software"}},
        {"renderer=gpu\n", true, {.renderer = "gpu"}},
        {"renderer=opengl\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<WindowSettings> parsed = parseSettings(c.text, error);
        ASSERT_EQ(parsed.has_value(), c.good) << error;
        if (parsed) {
            EXPECT_EQ(*parsed, c.settings);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // What is written reads back the same.
    for (const WindowSettings& s :
         {WindowSettings{},
          WindowSettings{
              .width = 961, .height = 733, .fullscreen = true, .volume = 100, .mute = true},
          WindowSettings{.volume = 7, .hall = "http://[::1]:8080"},
          WindowSettings{.renderer = "software"}}) {
        std::string error;
        EXPECT_EQ(parseSettings(formatSettings(s), error), s);
    }
}

TEST(Settings, TheFileLivesInTheConfigFolder) {
    const auto file = [](const char* xdg, const char* home) {
        return settingsFile(os::xdgFolder(xdg, home ? fs::path(home) : fs::path(), ".config"));
    };
    EXPECT_EQ(file("/x/conf", "/home/a"), fs::path("/x/conf/glyph-leaps/settings"));
    EXPECT_EQ(file("relative", "/home/a"), fs::path("/home/a/.config/glyph-leaps/settings"));
    EXPECT_EQ(file(nullptr, "/home/a"), fs::path("/home/a/.config/glyph-leaps/settings"));
    EXPECT_EQ(file(nullptr, nullptr), fs::path());
}

TEST(Settings, SavedThroughATemporaryFileAndADamagedOneIgnoredWithOneLine) {
    const fs::path dir = scratchDir();
    const fs::path file = dir / "glyph-leaps" / "settings"; // its folder is made
    const WindowSettings settings{
        .width = 1000, .height = 750, .fullscreen = false, .volume = 40, .mute = true};
    std::string why;
    ASSERT_TRUE(saveSettings(file, settings, why)) << why;
    EXPECT_EQ(readText(file), formatSettings(settings));
    EXPECT_EQ(loadSettings(file), settings);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);

    std::ofstream(file, std::ios::binary) << "volume=loud\nmute=1\n";
    std::ostringstream said;
    std::streambuf* const old = std::cerr.rdbuf(said.rdbuf());
    const std::optional<WindowSettings> damaged = loadSettings(file);
    std::cerr.rdbuf(old);
    // The bad line alone is left out.
    EXPECT_EQ(damaged, (WindowSettings{.mute = true}));
    const std::string line = said.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find("damaged settings file"), std::string::npos) << line;
    EXPECT_FALSE(loadSettings(dir / "none")); // no file: nothing said, nothing read

#ifndef _WIN32 // no devices among the files there
    // A target that is not a regular file is written in place, never replaced.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(saveSettings(fifo, settings, why)) << "nobody reads it, and it is not waited for";
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
#endif
    // A folder that cannot be made: false with the reason, nothing thrown.
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(saveSettings(dir / "plain" / "glyph-leaps" / "settings", settings, why));
    EXPECT_EQ(why, "Not a directory"); // the folder that could not be made says why
}

// The settings are the program's own file: a link at their name is replaced
// by the file, and nothing is written where it leads (another file, one the
// program calls damaged, a device, or a file still to be made elsewhere).
TEST(Settings, ALinkAtTheirNameIsReplacedNeverWrittenThrough) {
    const fs::path dir = scratchDir();
    const WindowSettings settings{.volume = 30};
    writeTextFile(dir / "elsewhere", "volume=20\n");
    writeTextFile(dir / "damaged", "volume=loud\n");
    const struct {
        const char* name;
        fs::path leadsTo;
    } cases[] = {
        {"a file", dir / "elsewhere"},
        {"a damaged file", dir / "damaged"},
#ifndef _WIN32
        {"a device", "/dev/null"},
#endif
        {"nowhere yet", dir / "made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "glyph-leaps" / "settings";
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        std::error_code linked;
        fs::create_symlink(c.leadsTo, file, linked);
        if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
        std::string why;
        ASSERT_TRUE(saveSettings(file, settings, why)) << why;
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(loadSettings(file), settings);
    }
    EXPECT_EQ(readText(dir / "elsewhere"), "volume=20\n");
    EXPECT_EQ(readText(dir / "damaged"), "volume=loud\n");
    EXPECT_FALSE(fs::exists(dir / "made"));
}

#ifndef _WIN32
// A config folder that may not be made is the reason told, not the missing
// folder the file would have gone into.
TEST(Settings, AFolderThatMayNotBeMadeIsTheReasonTold) {
    const fs::path dir = scratchDir();
    fs::create_directories(dir / "home");
    fs::permissions(dir / "home", fs::perms(0555)); // a read-only home
    std::string why;
    bool saved = true;
    {
        const AsOrdinaryUser ordinary;
        ASSERT_TRUE(ordinary.holds()) << ordinary.whyNot();
        saved = saveSettings(dir / "home" / ".config" / "glyph-leaps" / "settings",
                             WindowSettings{.volume = 30}, why);
    }
    fs::permissions(dir / "home", fs::perms(0755));
    EXPECT_FALSE(saved);
    EXPECT_EQ(why, "Permission denied");
}
#endif

// What is not ours stays: a later version's line and a comment are written
// back at the next save, one bad line costs only its own value, and a file
// that cannot be read is said so and never written over.
TEST(Settings, NothingOfTheFileIsLostThatIsNotOurs) {
    const fs::path dir = scratchDir();
    const fs::path file = dir / "settings";
    writeTextFile(file, "# mine\nvolume=30\ncolour=amber\nfullscreen=maybe\nmute=1\n");
    const SettingsFile loaded = loadSettingsFile(file);
    ASSERT_TRUE(loaded.settings);
    EXPECT_EQ(*loaded.settings, (WindowSettings{.volume = 30, .mute = true}));
    EXPECT_EQ(loaded.otherLines, (std::vector<std::string>{"# mine", "colour=amber"}));
    EXPECT_FALSE(loaded.leaveAlone);
    std::string why;
    ASSERT_TRUE(saveSettings(file, WindowSettings{.volume = 70}, why, loaded.otherLines)) << why;
    const SettingsFile again = loadSettingsFile(file);
    EXPECT_EQ(again.settings, (WindowSettings{.volume = 70}));
    EXPECT_EQ(again.otherLines, loaded.otherLines);

#ifndef _WIN32
    if (::geteuid() != 0) { // root reads any file
        fs::permissions(file, fs::perms::none);
        std::ostringstream said;
        std::streambuf* const old = std::cerr.rdbuf(said.rdbuf());
        const SettingsFile unreadable = loadSettingsFile(file);
        std::cerr.rdbuf(old);
        EXPECT_TRUE(unreadable.leaveAlone);
        EXPECT_FALSE(unreadable.settings);
        EXPECT_EQ(said.str().rfind("glyph-leaps: cannot read the settings file \"", 0), 0u)
            << said.str();
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
#endif
    // Too long to be ours: left alone too.
    writeTextFile(file, std::string(5000, '#'));
    std::ostringstream said;
    std::streambuf* const old = std::cerr.rdbuf(said.rdbuf());
    EXPECT_TRUE(loadSettingsFile(file).leaveAlone);
    std::cerr.rdbuf(old);
    EXPECT_NE(said.str().find("too long"), std::string::npos) << said.str();
}

// A hall's claim is kept for its hall and name, replaced rather than
// doubled, only when it looks like one, and in a file only the player reads.
TEST(Settings, HallClaimsAreKeptForTheirHallAndNameAndKeptSecret) {
    const fs::path file = scratchDir() / "settings";
    const std::string one = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";
    const std::string two = "ZZCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";
    writeTextFile(file, "volume=30\nclaim=http://h:1 " + one + " ann\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    SettingsFile loaded = loadSettingsFile(file);
    EXPECT_EQ(hallClaimIn(loaded.otherLines, "http://h:1", "ann"), one);
    EXPECT_EQ(hallClaimIn(loaded.otherLines, "http://h:1", "an"), "");
    EXPECT_EQ(hallClaimIn(loaded.otherLines, "http://h:2", "ann"), "");
    EXPECT_EQ(hallClaimIn(loaded.otherLines, "http://h", "ann"), "");
    keepHallClaim(loaded.otherLines, "http://h:1", "ann", two);
    keepHallClaim(loaded.otherLines, "http://h:1", "ann b", one);
    std::string why;
    ASSERT_TRUE(saveSettings(file, *loaded.settings, why, loaded.otherLines)) << why;
    const SettingsFile again = loadSettingsFile(file);
    EXPECT_EQ(again.otherLines, (std::vector<std::string>{"claim=http://h:1 " + two + " ann",
                                                          "claim=http://h:1 " + one + " ann b"}));
    EXPECT_EQ(hallClaimIn(again.otherLines, "http://h:1", "ann b"), one);
#ifndef _WIN32
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    // A line that is no claim is never sent as one.
    EXPECT_EQ(hallClaimIn({"claim=http://h:1 short ann", "claim=http://h:1 " + one + "/x ann"},
                          "http://h:1", "ann"),
              "");
}

TEST(Settings, TheCommandLineWinsOverTheRememberedOnes) {
    const WindowSettings saved{.width = 1280,
                               .height = 960,
                               .fullscreen = true,
                               .volume = 70,
                               .mute = true,
                               .hall = "http://127.0.0.1:8080",
                               .renderer = "gpu"};
    WindowSettings config{.scale = 2};
    applySettings(saved, WindowGiven{}, config);
    EXPECT_TRUE(rememberedAlike(config, saved));
    EXPECT_EQ(config.scale, 2);

    WindowSettings given;
    given.scale = 2;
    given.fullscreen = false;
    given.volume = 10;
    given.mute = false;
    given.hall = ""; // --hall off
    given.renderer = "software";
    applySettings(saved, WindowGiven{true, true, true, true, true, true}, given);
    EXPECT_EQ(given.width, 0); // the size comes from --scale
    EXPECT_EQ(given.scale, 2);
    EXPECT_FALSE(given.fullscreen);
    EXPECT_EQ(given.volume, 10);
    EXPECT_FALSE(given.mute);
    EXPECT_EQ(given.hall, "") << "--hall off forgets the hall";
    EXPECT_EQ(given.renderer, "software");
}

} // namespace
} // namespace glyph::test
