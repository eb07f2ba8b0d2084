// SPDX-License-Identifier: MIT
// What only Windows does to the record's save, through the program itself:
// a SCORE.DAT that exists is replaced, one that another program holds open
// or that is read-only is left as it was (and the game goes on), and a data
// folder or an output named outside ASCII is written under its own name.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "windows_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

const std::string newRecord = std::string("200,\"ANN\"\r\n\x1a");
const std::string oldRecord = std::string("100,\"OLD\"\r\n\x1a");

// Two games: the first 200 points, a record typed as ANN, the second none.
std::string recordGame() {
    std::string k = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "401 Y\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) k += std::to_string(t) + " UP\n";
    return k + "800 N\n";
}

fs::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::absolute(fs::path(GLYPH_TEST_OUTPUT) / "scratch" /
                                      (std::string("Windows.") + info->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The program, headless, with `arguments`, in `dir`.
ProgramRun runProgram(const fs::path& dir, const std::wstring& arguments) {
    return runIn(fs::absolute(GLYPH_PROGRAM), dir, L"--headless " + arguments);
}

// The names in a folder, but the save lock's.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::u8string name = entry.path().filename().u8string();
        if (name != u8"SCORE.DAT.lock") names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

// A record over an old SCORE.DAT that something was done to first (the
// undoing comes back): one that exists is replaced; one that another
// program holds open (an editor, a virus scanner) or one marked read-only
// keeps the old record whole, the save giving up after a moment. Nothing is
// left behind, and the game plays on.
struct OldRecordCase {
    const char* name;
    std::function<std::function<void()>(const fs::path& score)> meddle;
    const std::string& expected;
};

const OldRecordCase oldRecordCases[] = {
    {"replaced", [](const fs::path&) { return std::function<void()>([] {}); }, newRecord},
    {"held open by another program",
     [](const fs::path& score) {
         const HANDLE other =
             ::CreateFileW(score.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(other, INVALID_HANDLE_VALUE);
         return std::function<void()>([other] { ::CloseHandle(other); });
     },
     oldRecord},
    {"read-only",
     [](const fs::path& score) {
         EXPECT_TRUE(::SetFileAttributesW(score.c_str(), FILE_ATTRIBUTE_READONLY));
         return std::function<void()>([score] {
             EXPECT_NE(::GetFileAttributesW(score.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
             ::SetFileAttributesW(score.c_str(), FILE_ATTRIBUTE_NORMAL);
         });
     },
     oldRecord},
};

TEST(WindowsFilesTest, ARecordOverAnOldScoreFile) {
    const fs::path top = scratch();
    for (const OldRecordCase& c : oldRecordCases) {
        const fs::path dir = top / c.name;
        fs::create_directories(dir / "data");
        writeBytes(dir / "keys.txt", recordGame());
        const fs::path score = dir / "data" / "SCORE.DAT";
        writeBytes(score, oldRecord);
        const std::function<void()> undo = c.meddle(score);
        const ProgramRun run = runProgram(dir, L"--keys keys.txt --data-dir data");
        undo();
        EXPECT_EQ(run.status, 0u) << c.name << ": " << run.printed;
        EXPECT_EQ(bytesOf(score), c.expected) << c.name;
        EXPECT_EQ(namesIn(dir / "data"), std::set<std::string>{"SCORE.DAT"})
            << c.name << ": a temporary was left";
    }
}

// Names outside ASCII and outside the ANSI code page, given on the command
// line: the record, its lock and a screenshot land under exactly those names,
// and the next start reads the record back.
TEST(WindowsFilesTest, NonAsciiDataFolderAndOutputs) {
    const fs::path dir = scratch();
    writeBytes(dir / "keys.txt", recordGame());
    const std::wstring folder = L"donn\u00e9es-\u0414\u043c\u0438\u0442\u0440\u0438\u0439-\u2605";
    const std::wstring shot = L"caf\u00e9-\u0436.png";
    const ProgramRun run =
        runProgram(dir, L"--keys keys.txt --data-dir \"" + folder + L"\" --screenshot " + shot +
                            L" --trace trace.jsonl");
    EXPECT_EQ(run.status, 0u) << run.printed;
    EXPECT_EQ(bytesOf(dir / folder / L"SCORE.DAT"), newRecord);
    EXPECT_EQ(bytesOf(dir / shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().wstring());
    EXPECT_EQ(names,
              (std::set<std::wstring>{L"keys.txt", L"printed.txt", L"trace.jsonl", folder, shot}));

    // 100 points next time: no record when 200 was read back, so N ends the
    // program; with no record read CAT would be its holder.
    std::string lower = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) lower += std::to_string(t) + " LEFT\n";
    writeBytes(dir / "lower.txt", lower + "401 N\n403 \"CAT\" ENTER\n");
    const ProgramRun again =
        runProgram(dir, L"--keys lower.txt --trace again.jsonl --data-dir \"" + folder + L"\"");
    EXPECT_EQ(again.status, 0u) << again.printed;
    const std::string trace = bytesOf(dir / "again.jsonl");
    EXPECT_NE(trace.find("\"ev\":\"gameover\",\"t\":"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\"ev\":\"highscore\""), std::string::npos)
        << "the record was not read back";
    EXPECT_EQ(bytesOf(dir / folder / L"SCORE.DAT"), newRecord);
}

} // namespace
} // namespace glyph::test
