// SPDX-License-Identifier: MIT
// The OS seam and the capped reader on what a person or an attacker may put
// where an input is read: FIFOs with and without a writer, endless devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>

#include "app/settings.h"
#include "file_text.h"
#include "files/read_file.h"
#include "files/safe_write.h"
#include "ordinary_user.h"
#include "os/os.h"
#include "program_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

constexpr auto patience = std::chrono::seconds(10);

// Runs `read` and tells whether it ended by itself; one that waits on the
// FIFO is freed by a writer opening it, so the test never hangs.
bool endsWithoutWaiting(const fs::path& fifo, const std::function<void()>& read) {
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(patience) == std::future_status::ready) return true;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    done.wait();
    return false;
}

// Sets environment variables for one test and puts them back after it.
class ScopedEnvironment {
  public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ReadFileTest, AFifoWithoutAWriterIsNotWaitedForWhenAskedNotTo) {
    const fs::path dir = scratchDir();
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileBytes read;
    EXPECT_TRUE(
        endsWithoutWaiting(fifo, [&] { read = readFileBytes(fifo, 4096, os::Pipes::dontWait); }));
    EXPECT_EQ(read.status, FileBytes::Status::read);
    EXPECT_TRUE(read.bytes.empty());
}

TEST(ReadFileTest, AnEndlessDeviceIsReadOnlyToItsCap) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    const fs::path dir = scratchDir();
    fs::create_symlink("/dev/zero", dir / "zero");
    for (const os::Pipes pipes : {os::Pipes::wait, os::Pipes::dontWait}) {
        const FileBytes read = readFileBytes(dir / "zero", 100000, pipes);
        EXPECT_EQ(read.status, FileBytes::Status::tooLarge);
    }
    const FileBytes missing = readFileBytes(dir / "none", 10);
    EXPECT_EQ(missing.status, FileBytes::Status::cannotRead);
    EXPECT_EQ(missing.error, "No such file or directory");
}

TEST(ReadFileTest, AFifoAsTheSettingsFileNeverHoldsTheStartOrTheEnd) {
    const fs::path dir = scratchDir();
    const fs::path fifo = dir / "settings";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(endsWithoutWaiting(fifo, [&] { loadSettings(fifo); }));
    bool saved = true;
    EXPECT_TRUE(endsWithoutWaiting(fifo, [&] {
        std::string why;
        saved = saveSettings(fifo, WindowSettings{}, why);
    }));
    EXPECT_FALSE(saved) << "nobody reads the FIFO";
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(ReadFileTest, AFifoOrAnEndlessDeviceAsTheFolderSettingsGiveThePicturesDefault) {
    const fs::path home = fs::absolute(scratchDir());
    fs::create_directories(home / "config");
    ScopedEnvironment environment;
    environment.set("HOME", home.string());
    environment.set("XDG_CONFIG_HOME", (home / "config").string());
    const fs::path userDirs = home / "config" / "user-dirs.dirs";
    ASSERT_EQ(::mkfifo(userDirs.c_str(), 0600), 0);
    fs::path pictures;
    EXPECT_TRUE(endsWithoutWaiting(userDirs, [&] { pictures = os::picturesFolder(); }));
    EXPECT_EQ(pictures, home / "Pictures");
    if (fs::exists("/dev/zero")) {
        fs::remove(userDirs);
        fs::create_symlink("/dev/zero", userDirs);
        EXPECT_EQ(os::picturesFolder(), home / "Pictures");
    }
}

// A file that may not be written is not replaced either, as a shell's
// redirection would refuse it: the writer says why and leaves it as it was.
TEST(SafeWriteTest, AFileThatMayNotBeWrittenIsRefused) {
    const AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.holds()) << ordinary.whyNot();
    const fs::path dir = scratchDir();
    const fs::path file = dir / "shot.png";
    std::ofstream(file) << "kept";
    ::chmod(file.c_str(), 0444);
    SafeWrite out(file);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), "Permission denied");
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(readText(file), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

} // namespace
} // namespace glyph::test
