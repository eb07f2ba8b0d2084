// SPDX-License-Identifier: MIT
// What Windows itself reads of the exe and what the exe says of its place:
// the manifest as the system's loader takes it, the shape files looked for
// beside the exe and named as Windows writes folders, and a game played
// with its files deeper than the old 260-character limit.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "windows_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

// The folder as Windows writes it: the whole path, backslashes.
std::wstring windowsName(const fs::path& dir) {
    std::wstring full(32768, L'\0');
    full.resize(::GetFullPathNameW(dir.c_str(), DWORD(full.size()), full.data(), nullptr));
    if (!full.empty() && full.back() == L'\\') full.pop_back();
    return full;
}

// A tree deeper than MAX_PATH, which the C library's folder calls (and so
// std::filesystem's) cannot walk: named as \\?\C:\... to the W calls.
void removeTree(const std::wstring& longName) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((longName + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(longName + L"\\" + name);
            else
                ::DeleteFileW((longName + L"\\" + name).c_str());
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(longName.c_str());
}

fs::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::absolute(fs::path(GLYPH_TEST_OUTPUT) / "scratch" /
                                      (std::string("WindowsProgram.") + info->name()));
    removeTree(L"\\\\?\\" + windowsName(dir));
    fs::create_directories(dir);
    return dir;
}

std::string utf8(const std::wstring& wide) {
    const fs::path path(wide);
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// `program`, headless, with `arguments`, in `dir`.
ProgramRun run(const fs::path& program, const fs::path& dir, const std::wstring& arguments) {
    return runIn(program, dir, L"--headless " + arguments);
}

// The activation context Windows makes of the exe's manifest, as it does
// before the exe starts: each setting is read back through the system.
TEST(WindowsProgramTest, TheManifestIsReadByTheSystem) {
    const std::wstring exe = fs::absolute(GLYPH_PROGRAM).wstring();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = exe.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE context = ::CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "no manifest in the exe: " << ::GetLastError();

    struct Setting {
        const wchar_t* space;
        const wchar_t* name;
        std::wstring value;
    };
    const std::wstring ns2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
    const std::wstring ns2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    const std::wstring ns2019 = L"http://schemas.microsoft.com/SMI/2019/WindowsSettings";
    const Setting settings[] = {
        {ns2005.c_str(), L"dpiAware", L"true/pm"},
        {ns2016.c_str(), L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
        {ns2016.c_str(), L"longPathAware", L"true"},
        {ns2019.c_str(), L"activeCodePage", L"UTF-8"},
    };
    for (const Setting& s : settings) {
        wchar_t value[256] = {};
        SIZE_T written = 0;
        const bool found =
            ::QueryActCtxSettingsW(0, context, s.space, s.name, value, 256, &written) != 0;
        EXPECT_TRUE(found) << utf8(s.name) << ": " << ::GetLastError();
        if (found) {
            EXPECT_EQ(std::wstring(value), s.value) << utf8(s.name);
        }
    }

    // supportedOS: Windows 10 and 11 share one id. Its place in the answer
    // depends on the SDK's layout of an element (newer ones add a version
    // field), so the id is looked for among the answer's bytes.
    unsigned char info[512] = {};
    SIZE_T size = 0;
    ASSERT_TRUE(::QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                               info, sizeof info, &size))
        << ::GetLastError();
    const GUID windows10 = {
        0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    const std::string answer(reinterpret_cast<const char*>(info),
                             std::min<SIZE_T>(size, sizeof info));
    const std::string id(reinterpret_cast<const char*>(&windows10), sizeof windows10);
    EXPECT_NE(answer.find(id), std::string::npos) << "no supportedOS entry for Windows 10 and 11";
    ::ReleaseActCtx(context);
}

// A copy of the exe away from its shape files plays without pictures and
// names where it looked as Windows writes it: its own folder, or --assets.
TEST(WindowsProgramTest, ShapeFilesAreLookedForBesideTheExe) {
    const fs::path dir = scratch();
    const fs::path built = fs::absolute(GLYPH_PROGRAM);
    fs::create_directories(dir / "alone");
    fs::copy_file(built, dir / "alone" / "glyph-leaps.exe");
    fs::copy_file(built.parent_path() / "SDL2.dll", dir / "alone" / "SDL2.dll");
    fs::create_directories(dir / "some" / "where");
    struct Case {
        const char* name;
        std::wstring arguments;
        std::wstring folder;
    };
    const Case cases[] = {
        {"beside the exe", L"", windowsName(dir / "alone")},
        {"--assets", L"--assets some/where", L"some\\where"},
    };
    for (const Case& c : cases) {
        const ProgramRun played = run(dir / "alone" / "glyph-leaps.exe", dir,
                                      c.arguments + L" --until 20 --data-dir data");
        EXPECT_EQ(played.status, 0u) << c.name << ": " << played.printed;
        EXPECT_EQ(played.printed, "glyph-leaps: no shape files in " + utf8(c.folder) +
                                      ": plays without pictures\r\n")
            << c.name;
    }
    // With them beside it, a copy says nothing.
    for (int n = 1; n <= 6; ++n) {
        const std::string shape = "GSHP" + std::to_string(n) + ".BAS";
        fs::copy_file(fs::path(GLYPH_TEST_ASSETS) / shape, dir / "alone" / shape);
    }
    const ProgramRun whole =
        run(dir / "alone" / "glyph-leaps.exe", dir, L"--until 20 --data-dir data");
    EXPECT_EQ(whole.status, 0u);
    EXPECT_EQ(whole.printed, "");
}

// The key script, the record and the trace under a folder 300 characters
// deep (past MAX_PATH): the game reads and writes them all.
TEST(WindowsProgramTest, AGamePlaysPastTheOldPathLimit) {
    const fs::path dir = scratch();
    fs::path deep = dir;
    while (deep.native().size() < 300) deep /= std::wstring(40, L'd');
    fs::create_directories(deep);
    std::string keys = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) keys += std::to_string(t) + " UP\n";
    keys += "401 Y\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) keys += std::to_string(t) + " UP\n";
    keys += "800 N\n";
    std::ofstream(deep / "keys.txt", std::ios::binary) << keys;
    const std::wstring at = windowsName(deep);
    const ProgramRun played = run(fs::absolute(GLYPH_PROGRAM), dir,
                                  L"--keys \"" + at + L"\\keys.txt\" --data-dir \"" + at +
                                      L"\\data\" --trace \"" + at + L"\\trace.jsonl\"");
    EXPECT_EQ(played.status, 0u) << played.printed;
    EXPECT_EQ(bytesOf(deep / "data" / "SCORE.DAT"), std::string("200,\"ANN\"\r\n\x1a"));
    EXPECT_NE(bytesOf(deep / "trace.jsonl").find("\"ev\":\"highscore\""), std::string::npos);
}

} // namespace
} // namespace glyph::test
