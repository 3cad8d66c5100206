// chain_denied_test.cpp - the hand-off's files where Linux's permissions and descriptors hold
// them: a file the user may not read or delete, the test taking on an unprivileged user in a
// child process to be held by permissions; and a file on descriptor 0.
#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"

#include "support/chain_fixture.h"
#include "support/helpers.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// A hand-off file the user may not read or delete (the installed game's folder for a normal
// user) is there: error 70, not 53
// ---------------------------------------------------------------------------------------------

struct DeniedCase {
    const char* name;
    fs::perms file;   // the hand-off file's permissions
    fs::perms folder; // the working folder's permissions
};

void PrintTo(const DeniedCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainDeniedTest : public ChainTest, public ::testing::WithParamInterface<DeniedCase> {};

// What the child of the test reports in its exit code besides the error number.
constexpr int CHILD_CANNOT_DROP_PRIVILEGES = 200;
constexpr int CHILD_MARKER_KEPT = 201;

// The receive runs in a child process. Permissions do not hold for root, so a child of root
// becomes the unprivileged user "nobody" first; any other user is held by them as it is.
TEST_P(ChainDeniedTest, RaisesPermissionDeniedAndLeavesTheFile) {
    const DeniedCase& c = GetParam();
    write_file(root_ / NAME, handoff(target_.string()));
    fs::permissions(root_ / NAME, c.file);
    fs::permissions(root_, c.folder);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t NOBODY = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 ||
                               setuid(NOBODY) != 0 || access(".", R_OK) != 0)) {
            _exit(CHILD_CANNOT_DROP_PRIVILEGES);
        }
        receive("GO " + TAG + NAME);
        if (text_of(command_line) != "GO") _exit(CHILD_MARKER_KEPT);
        _exit(static_cast<int>(pending_error.load()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::permissions(root_, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CHILD_CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "running as root, and the user nobody (65534) cannot be taken on here";
    }
    EXPECT_EQ(WEXITSTATUS(status), ERROR_PERMISSION_DENIED);
    EXPECT_TRUE(fs::exists(root_ / NAME));
}

constexpr fs::perms READ_ALL =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms ENTER_ALL =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(Files, ChainDeniedTest,
                         ::testing::Values(
                             // Read, but the folder keeps it: the delete fails.
                             DeniedCase{"FolderNotWritable", READ_ALL, READ_ALL | ENTER_ALL},
                             // Cannot be opened at all, in a folder everyone may enter and read.
                             DeniedCase{"FileNotReadable", fs::perms::none, READ_ALL | ENTER_ALL}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A game started with standard input closed: its first file gets descriptor 0
// ---------------------------------------------------------------------------------------------

// Descriptor 0 is a file like any other: its number is open, refused again with 55 and read.
TEST_F(ChainTest, AFileOnDescriptorZeroIsOpenLikeAnyOther) {
    write_file(root_ / "four.bin", std::string("\x01\x02\x03\x04", 4));
    int saved_input = dup(0); // -1 when the test was started without one
    close(0);
    runtime_file_open_binary(variable("four.bin"), 1);
    ASSERT_EQ(pending_error.load(), 0u);
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "the file did not get descriptor 0";
    EXPECT_EQ(runtime_file_free_number(), 2);
    runtime_file_open_binary(variable("four.bin"), 1);
    EXPECT_EQ(pending_error.load(), 55u);
    pending_error.store(0);
    EXPECT_EQ(runtime_file_read_int32(1), 0x04030201) << "the first open was kept";
    runtime_file_close(1);
    if (saved_input >= 0) {
        dup2(saved_input, 0);
        close(saved_input);
    }
}
