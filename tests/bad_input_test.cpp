// bad_input_test.cpp - the real game started with hostile command lines: chain markers with
// missing, truncated, oversized or unsafe hand-off files, bytes above 127, a 100 KB argument.
//
// The game enters its executable's folder and looks the hand-off file up there, so each run
// uses a copy of the executable in a folder of its own, beside a folder "outside" that must
// come through untouched. The result is an ordinary error box or nothing; never a crash.
#include "support/screen_text.h"
#include "support/xvfb.h"

#include "game/game.h"
#include "runtime/screen/screen.h"

#include "support/helpers.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr int DEADLINE_MS = 30000;
constexpr const char* GAME = HD_BINARY_DIR "/hallway-dash";
constexpr const char* TAG = "(unique-tag:=/@*$+-)";

// ---------------------------------------------------------------------------------------------
// The folders of one run
// ---------------------------------------------------------------------------------------------

// root/app holds the copy of the game, root/outside what the game must leave alone.
struct Folders {
    fs::path root;
    fs::path app;
    fs::path outside;
};

// Path, type, size and modification time of everything below folder.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        fs::file_status status = fs::symlink_status(entry.path());
        std::string state = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status)) {
            state += " " + std::to_string(fs::file_size(entry.path())) + " " +
                     std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        }
        entries[entry.path().string()] = state;
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// The cases
// ---------------------------------------------------------------------------------------------

// One command line, what it finds on disk, and what must come of it.
struct BadInput {
    const char* name;
    std::function<std::vector<std::string>()> args;
    std::function<void(const Folders&)> prepare; // files in place before the start
    const char* caption;                         // the error box expected; null: none
    const char* answer;                          // "y" or "n" for the box
    const char* handoff_name;                    // a file in app to check afterwards, or null
    bool handoff_kept;                           // it must still be there (else: gone)
};

void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.name;
}

// The marker as the last argument, after the given ones.
std::function<std::vector<std::string>()> with_marker(const std::string& name,
                                                      std::vector<std::string> before = {}) {
    return [name, before] {
        std::vector<std::string> args = before;
        args.push_back(TAG + name);
        return args;
    };
}

std::function<std::vector<std::string>()> plain(std::vector<std::string> args) {
    return [args] { return args; };
}

void nothing_to_prepare(const Folders&) {}

std::function<void(const Folders&)> file(const char* name, std::string bytes) {
    return [name, bytes](const Folders& f) { write_file(f.app / name, bytes); };
}

const std::string HUNDRED_KB(100000, 'A');

const std::vector<BadInput> CASES = {
    {"MissingHandOffFile", with_marker("chain001.tmp"), nothing_to_prepare, "Unhandled Error #53",
     "n", nullptr, false},
    {"MissingHandOffFileAnsweredYes", with_marker("chain001.tmp", {"play"}), nothing_to_prepare,
     "Unhandled Error #53", "y", nullptr, false},
    {"TruncatedHandOffFile", with_marker("chain002.tmp"),
     file("chain002.tmp", std::string("\1\0\0\0\5\0", 6)), "Unhandled Error #62", "y",
     "chain002.tmp", true},
    {"FolderLongerThanTheFile", with_marker("chain003.tmp"),
     file("chain003.tmp", handoff_head(1000) + "/tmp"), "Unhandled Error #62", "n", "chain003.tmp",
     true},
    {"NegativeFolderLength", with_marker("chain004.tmp"),
     file("chain004.tmp", handoff_head(-1) + std::string(64, 'x')), "Unhandled Error #62", "y",
     "chain004.tmp", true},
    {"HugeFolderLength", with_marker("chain005.tmp"),
     file("chain005.tmp", handoff_head(INT32_MAX) + std::string(64, 'x')), "Unhandled Error #62",
     "n", "chain005.tmp", true},
    {"OversizedHandOffFile", with_marker("chain006.tmp"),
     file("chain006.tmp", handoff(std::string(100000, 'd'))), "Unhandled Error #62", "y",
     "chain006.tmp", true},
    {"HandOffNameIsAFolder", with_marker("chain007.tmp"),
     [](const Folders& f) { fs::create_directory(f.app / "chain007.tmp"); }, "Unhandled Error #53",
     "n", "chain007.tmp", true},
    {"HandOffNameIsADevice", with_marker("chain008.tmp"),
     [](const Folders& f) { fs::create_symlink("/dev/zero", f.app / "chain008.tmp"); },
     "Unhandled Error #53", "y", "chain008.tmp", true},
    // Opening a FIFO would wait for a writer for ever; it is not a file either.
    {"HandOffNameIsAFifo", with_marker("chain015.tmp"),
     [](const Folders& f) { ASSERT_EQ(mkfifo((f.app / "chain015.tmp").c_str(), 0600), 0); },
     "Unhandled Error #53", "y", "chain015.tmp", true},
    // Read through the link; the link goes, the file outside stays.
    {"HandOffNameLinksOutside", with_marker("chain009.tmp"),
     [](const Folders& f) {
         write_file(f.outside / "target.tmp", handoff(f.app.string()));
         fs::create_symlink(f.outside / "target.tmp", f.app / "chain009.tmp");
     },
     nullptr, nullptr, "chain009.tmp", false},
    // "chain/...tmp" names the file "...tmp" in a folder "chain": only plain names are taken.
    {"HandOffNameWithASlash", with_marker("chain/...tmp"),
     [](const Folders& f) {
         fs::create_directory(f.app / "chain");
         write_file(f.app / "chain" / "...tmp", handoff(f.outside.string()));
     },
     nullptr, nullptr, "chain/...tmp", true},
    {"HandOffNameWithTwoDots", with_marker("chain..1.tmp"), file("chain..1.tmp", handoff("/")),
     nullptr, nullptr, "chain..1.tmp", true},
    {"HandOffNameWithHighBytes", with_marker("chain\xff\xfe\x80.tmp"), nothing_to_prepare,
     "Unhandled Error #53", "n", nullptr, false},
    // One character short: the tag is not where the marker's tag stands.
    {"TagOutOfPlace", plain({std::string("x") + TAG + "chain10.tmp"}),
     file("chain10.tmp", handoff("/")), nullptr, nullptr, "chain10.tmp", true},
    {"EndsInTmpWithoutTheTag", plain({"--level=chain011.tmp", "(unique-tag)chain011.tmp"}),
     file("chain011.tmp", handoff("/")), nullptr, nullptr, "chain011.tmp", true},
    {"BytesAbove127", plain({"\xff\xfe\x80\x81", "caf\xe9", "\xc3\xa9t\xc3\xa9"}),
     nothing_to_prepare, nullptr, nullptr, nullptr, false},
    {"HundredKilobyteArgument", plain({HUNDRED_KB}), nothing_to_prepare, nullptr, nullptr, nullptr,
     false},
    {"HundredKilobyteArgumentBeforeAMarker", with_marker("chain012.tmp", {HUNDRED_KB}),
     [](const Folders& f) { write_file(f.app / "chain012.tmp", handoff(f.app.string())); }, nullptr,
     nullptr, "chain012.tmp", false},
    // The hand-off's folder does not exist: entering it fails quietly.
    {"HandOffFolderMissing", with_marker("chain013.tmp"),
     file("chain013.tmp", handoff("/nonexistent/folder/of/the/chainer")), nullptr, nullptr,
     "chain013.tmp", false},
    // The game takes the folder over as its working folder and writes nothing there.
    {"HandOffFolderOutside", with_marker("chain014.tmp"),
     [](const Folders& f) { write_file(f.app / "chain014.tmp", handoff(f.outside.string())); },
     nullptr, nullptr, "chain014.tmp", false},
};

class BadCommandLine : public testing::TestWithParam<BadInput> {
  protected:
    XvfbServer server;
    Folders folders;

    void SetUp() override {
        char pattern[] = "/tmp/hd-bad-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folders.root = pattern;
        folders.app = folders.root / "app";
        folders.outside = folders.root / "outside";
        fs::create_directory(folders.app);
        fs::create_directory(folders.outside);
        write_file(folders.outside / "keep.txt", "left alone\n");
        fs::copy_file(GAME, folders.app / "hallway-dash");
        ASSERT_TRUE(xvfb_start(&server));
        font_init_metrics();
        font_init_glyphs();
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folders.root, ignored);
    }

    // The introduction stands on row 3 once the game got past its start without a box.
    bool wait_for_introduction(unsigned long window) {
        std::string first(intro_passage.lines[0].text,
                          static_cast<size_t>(intro_passage.lines[0].length));
        return wait_until(
            [&] {
                std::vector<uint32_t> pixels;
                int width = 0, height = 0;
                return x_grab_window(window, &pixels, &width, &height) && width == 640 &&
                       height == 480 &&
                       frame_row_text(pixels.data(), 640, 480, 16, 3).rfind(first, 0) == 0;
            },
            DEADLINE_MS);
    }
};

TEST_P(BadCommandLine, GivesAnOrdinaryBoxOrNothingAndTouchesNothingOutside) {
    const BadInput& input = GetParam();
    input.prepare(folders);
    std::map<std::string, std::string> outside_before = snapshot(folders.outside);

    std::vector<std::string> argv = {(folders.app / "hallway-dash").string()};
    for (const std::string& arg : input.args()) argv.push_back(arg);
    ChildProcess game;
    ASSERT_TRUE(child_start(&game, argv));
    unsigned long window = x_find_window("Untitled", DEADLINE_MS);
    ASSERT_NE(window, 0u) << child_stderr(&game);

    bool goes_on = true;
    if (input.caption != nullptr) {
        unsigned long box = x_find_window(input.caption, DEADLINE_MS);
        ASSERT_NE(box, 0u) << input.caption << " did not appear; " << child_stderr(&game);
        ASSERT_TRUE(x_send_keys(box, {input.answer}));
        goes_on = input.answer[0] == 'y';
    }
    if (goes_on) {
        // No box (or one answered Yes): the game plays on, and closing it ends it.
        ASSERT_TRUE(wait_for_introduction(window)) << child_stderr(&game);
        ASSERT_TRUE(x_send_close(window));
    }
    ASSERT_TRUE(child_wait(&game, DEADLINE_MS)) << "still running";
    EXPECT_EQ(game.exit_code, 0) << child_stderr(&game);
    EXPECT_FALSE(has_sanitizer_report(child_stderr(&game))) << child_stderr(&game);

    EXPECT_EQ(snapshot(folders.outside), outside_before);
    if (input.handoff_name != nullptr) {
        bool there =
            fs::symlink_status(folders.app / input.handoff_name).type() != fs::file_type::not_found;
        EXPECT_EQ(there, input.handoff_kept) << input.handoff_name;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BadCommandLine, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
