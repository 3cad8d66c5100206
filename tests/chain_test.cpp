// chain_test.cpp - receiving a chain hand-off: the marker on the command line, the hand-off
// file, the folder it carries, and the names and lengths that must not be trusted.
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"

#include "support/chain_fixture.h"
#include "support/helpers.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Command lines that are not a hand-off
// ---------------------------------------------------------------------------------------------

class ChainNoMarkerTest : public ChainTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ChainNoMarkerTest, LeavesTheCommandLineAndEveryFileAlone) {
    const std::string& line = GetParam();
    write_file(root_ / NAME, handoff(target_.string()));
    receive(line);
    EXPECT_EQ(text_of(command_line), line);
    EXPECT_TRUE(fs::exists(root_ / NAME));
    EXPECT_EQ(fs::current_path(), root_);
    EXPECT_EQ(pending_error.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChainNoMarkerTest,
    ::testing::Values("", "NORTH", TAG + NAME.substr(1), // one short of 32
                      std::string(40, 'x') + ".tmp",     // ".tmp" without the tag
                      "x " + TAG + "chain001.tmq",       // the tag without ".tmp"
                      "x " + TAG.substr(1) + "!" + NAME, // the tag one place off
                      "x " + TAG + "CHAIN001.tmp"));     // "chain" is compared exactly

// ---------------------------------------------------------------------------------------------
// A good hand-off
// ---------------------------------------------------------------------------------------------

TEST_F(ChainTest, AGoodFileIsReadDeletedAndItsFolderEntered) {
    write_file(root_ / NAME, handoff(target_.string()));
    receive("FIRST second " + TAG + NAME);
    EXPECT_EQ(text_of(command_line), "FIRST second");
    EXPECT_FALSE(fs::exists(root_ / NAME));
    EXPECT_EQ(fs::current_path(), target_);
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(ChainTest, TheMarkerAloneLeavesAnEmptyCommandLine) {
    write_file(root_ / NAME, handoff("target")); // a folder relative to the working one
    receive(TAG + NAME);
    EXPECT_EQ(text_of(command_line), "");
    EXPECT_EQ(fs::current_path(), target_);
}

TEST_F(ChainTest, AFolderThatCannotBeEnteredIsIgnored) {
    write_file(root_ / NAME, handoff((root_ / "missing").string()));
    receive("A " + TAG + NAME);
    EXPECT_EQ(text_of(command_line), "A");
    EXPECT_FALSE(fs::exists(root_ / NAME));
    EXPECT_EQ(fs::current_path(), root_);
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(ChainTest, AFolderAsLongAsTheBufferIsRead) {
    write_file(root_ / NAME, handoff(std::string(65536, 'a')));
    receive("A " + TAG + NAME);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_FALSE(fs::exists(root_ / NAME));
}

// ---------------------------------------------------------------------------------------------
// Failures: the error is pending for the first event check and the marker is still stripped
// ---------------------------------------------------------------------------------------------

struct BadFileCase {
    const char* name;
    std::string bytes; // the file's contents; empty name: no file at all
    bool exists;
    uint32_t error;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainBadFileTest : public ChainTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ChainBadFileTest, RaisesItsErrorAndStillStripsTheMarker) {
    const BadFileCase& c = GetParam();
    if (c.exists) write_file(root_ / NAME, c.bytes);
    receive("GO " + TAG + NAME);
    EXPECT_EQ(pending_error.load(), c.error);
    EXPECT_EQ(text_of(command_line), "GO");
    EXPECT_EQ(fs::current_path(), root_);
    // The delete is skipped once an error is pending, so a bad file stays where it was.
    EXPECT_EQ(fs::exists(root_ / NAME), c.exists);
}

const std::string GOOD = handoff("/tmp");

INSTANTIATE_TEST_SUITE_P(
    Files, ChainBadFileTest,
    ::testing::Values(BadFileCase{"Missing", "", false, 53}, BadFileCase{"Empty", "", true, 62},
                      BadFileCase{"CutInFirstInteger", GOOD.substr(0, 3), true, 62},
                      BadFileCase{"CutInFolder", GOOD.substr(0, 10), true, 62},
                      BadFileCase{"CutInLastInteger", GOOD.substr(0, GOOD.size() - 1), true, 62},
                      BadFileCase{"NegativeLength", handoff("/tmp", -1), true, 62},
                      BadFileCase{"HugeLength", handoff("/tmp", 0x7fffffff), true, 62},
                      BadFileCase{"LongerThanTheBuffer", handoff(std::string(70000, 'a'), 65537),
                                  true, 62},
                      BadFileCase{"LongerThanTheFile", handoff("/tmp", 9), true, 62}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChainTest, AFolderWithTheHandOffNameIsNotAFile) {
    fs::create_directory(root_ / NAME);
    receive("GO " + TAG + NAME);
    EXPECT_EQ(pending_error.load(), 53u);
    EXPECT_TRUE(fs::is_directory(root_ / NAME));
}

// ---------------------------------------------------------------------------------------------
// Names from the command line that would reach outside the working folder
// ---------------------------------------------------------------------------------------------

class ChainUnsafeNameTest : public ChainTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ChainUnsafeNameTest, CountsAsNoMarkerAndTouchesNoFile) {
    const std::string& name = GetParam();
    ASSERT_EQ(name.size(), 12u);
    // Put a readable hand-off file where the name would lead, so that following it shows.
    // A name cut short at its zero byte would lead to "chain".
    fs::path reached = name.find('\0') != std::string::npos ? root_ / "chain" : root_ / name;
    fs::create_directories(reached.parent_path());
    write_file(reached, handoff(target_.string()));
    std::string line = "GO " + TAG + name;
    receive(line);
    EXPECT_EQ(text_of(command_line), line);
    EXPECT_EQ(fs::current_path(), root_);
    EXPECT_TRUE(fs::exists(reached));
    EXPECT_EQ(pending_error.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, ChainUnsafeNameTest,
                         ::testing::Values("chain/ab.tmp", "chain/...tmp", "chain..x.tmp",
                                           std::string("chain\0ab.tmp", 12),
                                           // Windows' separator, and its drive or stream colon
                                           "chain\\ab.tmp", "chainC:a.tmp", "chain:ab.tmp"));

// ---------------------------------------------------------------------------------------------
// The file layer's numbers
// ---------------------------------------------------------------------------------------------

// Numbers 1 to 255 open a file; one past either end is a bad file number and opens nothing,
// and a number closed again reads as a bad file number too.
TEST_F(ChainTest, FileNumbersRunFromOneTo255) {
    write_file(root_ / "four.bin", std::string("\x01\x02\x03\x04", 4));
    const struct {
        int32_t number;
        uint32_t error;
    } cases[] = {{0, 52}, {1, 0}, {255, 0}, {256, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        pending_error.store(0);
        runtime_file_open_binary(variable("four.bin"), c.number);
        EXPECT_EQ(pending_error.load(), c.error);
        if (c.error != 0) continue;
        EXPECT_EQ(runtime_file_read_int32(c.number), 0x04030201);
        runtime_file_close(c.number);
        EXPECT_EQ(pending_error.load(), 0u);
        EXPECT_EQ(runtime_file_read_int32(c.number), 0);
        EXPECT_EQ(pending_error.load(), 52u);
    }
}

// Before any file was opened every number is free: a first step on a number never opened is a
// bad file number, and reaches no descriptor.
TEST_F(ChainTest, ANumberNeverOpenedIsABadFileNumberFromTheStart) {
    runtime_file_close(1);
    EXPECT_EQ(pending_error.load(), 52u);
    pending_error.store(0);
    EXPECT_EQ(runtime_file_read_int32(2), 0);
    EXPECT_EQ(pending_error.load(), 52u);
}

// A number already open is refused with 55 and stays open as it was.
TEST_F(ChainTest, ANumberAlreadyOpenIsRefused) {
    write_file(root_ / "four.bin", std::string("\x01\x02\x03\x04", 4));
    runtime_file_open_binary(variable("four.bin"), 1);
    ASSERT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(runtime_file_free_number(), 2);
    runtime_file_open_binary(variable("four.bin"), 1);
    EXPECT_EQ(pending_error.load(), 55u);
    pending_error.store(0);
    EXPECT_EQ(runtime_file_read_int32(1), 0x04030201) << "the first open was kept";
}

// A name the system could not take as given is a bad file name (64), to open and to delete: an
// empty one, one holding a zero byte that would cut it short, one longer than any path.
TEST_F(ChainTest, NamesTheSystemCannotTakeAreBadFileNames) {
    write_file(root_ / "four", std::string("\x01\x02\x03\x04", 4));
    const std::string names[] = {"", std::string("four\0.bin", 9), std::string(5000, 'a')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        pending_error.store(0);
        runtime_file_open_binary(variable(name), 1);
        EXPECT_EQ(pending_error.load(), 64u);
        pending_error.store(0);
        runtime_file_delete(variable(name));
        EXPECT_EQ(pending_error.load(), 64u);
    }
    EXPECT_TRUE(fs::exists(root_ / "four"));
}
