// platform_win32_test.cpp - the Windows platform layer's paths: folders and files whose names
// lie outside the ANSI code page, as a player's own folder on Windows may.
#include "runtime/platform/platform.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// A name no Western ANSI code page holds ('Ł'), and one no code page but Greek does.
const wchar_t* const FOLDER_NAME = L"\u0141ukasz \u03b1";
// Where the copy started by the executable-path case writes what it found.
constexpr const char* REPORT_VARIABLE = "HD_PATH_REPORT";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

std::string utf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

// A fresh temporary folder with the folder named FOLDER_NAME in it; removed afterwards.
class PlatformWin32Paths : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = fs::current_path();
        root_ = make_temp_folder("paths_win32_");
        folder_ = root_ / FOLDER_NAME;
        fs::create_directory(folder_);
    }
    void TearDown() override {
        fs::current_path(original_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path original_, root_, folder_;
};

TEST_F(PlatformWin32Paths, AFolderOutsideTheCodePageIsEnteredAndItsFilesReadAndDeleted) {
    ASSERT_EQ(platform_chdir(utf8(folder_.wstring()).c_str()), 0);
    EXPECT_EQ(fs::current_path(), folder_);
    const fs::path file = folder_ / L"r\u0119ka.tmp";
    std::ofstream(file, std::ios::binary) << "hand";
    std::string name = utf8(file.wstring());
    int fd = platform_file_open_read(name.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform_file_size(fd), 4);
    uint8_t bytes[4] = {};
    EXPECT_EQ(platform_file_read(fd, bytes, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "hand");
    platform_file_close(fd);
    EXPECT_EQ(platform_file_delete(name.c_str()), 0);
    EXPECT_FALSE(fs::exists(file));
    // A relative name in the folder entered, as the chain hand-off opens its file.
    std::ofstream(folder_ / "chain001.tmp") << "x";
    EXPECT_EQ(platform_file_delete("chain001.tmp"), 0);
}

// Bytes that are no UTF-8 are a name in the ANSI code page: "caf\xe9" is "café" in Western
// code pages, the name an older program writes.
TEST_F(PlatformWin32Paths, AnAnsiNameIsStillFound) {
    if (GetACP() != 1252) GTEST_SKIP() << "the machine's ANSI code page is not Western";
    fs::create_directory(root_ / L"caf\u00e9");
    ASSERT_EQ(platform_chdir(utf8(root_.wstring()).c_str()), 0);
    EXPECT_EQ(platform_chdir("caf\xe9"), 0);
    EXPECT_EQ(fs::current_path(), root_ / L"caf\u00e9");
}

// The program's own path from a folder outside the code page: this executable copied there
// and started for the case below, as start-up enters the program's folder.
TEST_F(PlatformWin32Paths, TheProgramsPathInAFolderOutsideTheCodePage) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path copy = folder_ / L"paths \u0142.exe";
    fs::copy_file(self, copy);
    const fs::path report = root_ / "report.txt";
    ASSERT_TRUE(SetEnvironmentVariableA(REPORT_VARIABLE, utf8(report.wstring()).c_str()));
    std::wstring command = L"\"" + copy.wstring() +
                           L"\" --gtest_filter=PlatformWin32Child.ReportsItsPathAndEntersItsFolder";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR before the child runs at all.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; ++attempt) {
        started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &start, &child);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    ASSERT_TRUE(started) << "error " << GetLastError();
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    SetEnvironmentVariableA(REPORT_VARIABLE, nullptr);
    std::ifstream in(report, std::ios::binary);
    std::string path, folder;
    std::getline(in, path);
    std::getline(in, folder);
    EXPECT_EQ(path, utf8(copy.wstring()));
    EXPECT_EQ(folder, utf8(folder_.wstring()));
    EXPECT_EQ(code, 0u);
}

// A file another program holds without sharing cannot be read now (denied, not missing); one
// being read may still be written and deleted by others, as on Linux; a read-only file stays.
TEST_F(PlatformWin32Paths, FilesOthersHoldAreDeniedAndFilesReadAreShared) {
    const fs::path file = folder_ / L"h\u00e9ld.tmp";
    std::ofstream(file, std::ios::binary) << "held";
    const std::string name = utf8(file.wstring());
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform_file_open_read(name.c_str()), PLATFORM_FILE_DENIED);
    CloseHandle(held);

    int fd = platform_file_open_read(name.c_str());
    ASSERT_GE(fd, 0);
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    platform_file_close(fd);

    const fs::path kept = folder_ / "kept.tmp";
    std::ofstream(kept) << "x";
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(platform_file_delete(utf8(kept.wstring()).c_str()), PLATFORM_FILE_DENIED);
    EXPECT_TRUE(fs::exists(kept));
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(platform_file_delete(utf8((folder_ / "none.tmp").wstring()).c_str()),
              PLATFORM_FILE_MISSING);
}

// The conversions at their edges: nothing for nothing, the exact wide name, and a path given
// only room for all its bytes and the terminating zero.
TEST(PlatformWin32, PathsAtTheirEdges) {
    EXPECT_EQ(platform_wide_path(nullptr), L"");
    EXPECT_EQ(platform_wide_path(""), L"");
    EXPECT_EQ(platform_wide_path("\xc5\x81ukasz"), L"\u0141ukasz");
    EXPECT_EQ(platform_chdir(""), -1);
    char path[4096];
    int length = platform_executable_path(path, sizeof path);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), strlen(path));
    EXPECT_EQ(utf8(platform_wide_path(path)), path);
    char exact[4096];
    memset(exact, 'x', sizeof exact);
    EXPECT_EQ(platform_executable_path(exact, static_cast<size_t>(length) + 1), length);
    EXPECT_STREQ(exact, path);
    memset(exact, 'x', sizeof exact);
    EXPECT_EQ(platform_executable_path(exact, static_cast<size_t>(length)), -1); // no room for 0
    EXPECT_EQ(exact[length], 'x');
    EXPECT_EQ(platform_executable_path(exact, 1), -1);
    EXPECT_EQ(platform_executable_path(nullptr, sizeof path), -1);
}

// Run only by the case above, in the copy: writes its path as platform_executable_path gives
// it and the working folder after entering that path's folder.
TEST(PlatformWin32Child, ReportsItsPathAndEntersItsFolder) {
    const char* report = getenv(REPORT_VARIABLE);
    if (report == nullptr) GTEST_SKIP() << "started by TheProgramsPathInAFolderOutsideTheCodePage";
    char path[4096];
    ASSERT_GT(platform_executable_path(path, sizeof path), 0);
    std::string folder(path);
    folder.resize(folder.find_last_of('\\'));
    EXPECT_EQ(platform_chdir(folder.c_str()), 0);
    std::ofstream out(fs::path(platform_wide_path(report)), std::ios::binary);
    out << path << '\n' << utf8(fs::current_path().wstring()) << '\n';
}

} // namespace
