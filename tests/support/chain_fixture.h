// chain_fixture.h - the fixture of the tests that receive a chain hand-off: a fresh temporary
// folder as the working directory, with a "target" folder in it.
#pragma once

#include "runtime/frame/frame.h"
#include "runtime/process/process.h"
#include "runtime/values/values.h"
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

inline const std::string TAG = "(unique-tag:=/@*$+-)";
inline const std::string NAME = "chain001.tmp";

// Each test runs inside a fresh temporary folder with a "target" folder in it, and puts the
// working directory back afterwards.
class ChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        string_init();
        original_ = std::filesystem::current_path();
        root_ = make_temp_folder("chain_test_");
        target_ = root_ / "target";
        std::filesystem::create_directory(target_);
        std::filesystem::current_path(root_);
    }

    void TearDown() override {
        runtime_close_all_files();
        std::filesystem::current_path(original_);
        std::filesystem::remove_all(root_);
    }

    static void set_command_line(const std::string& text) {
        command_line = string_new(static_cast<uint32_t>(text.size()), 0);
        if (!text.empty()) memcpy(command_line->data, text.data(), text.size());
    }

    // Runs the check with this command line; the temporaries must all be gone afterwards.
    void receive(const std::string& line) {
        set_command_line(line);
        int32_t temps = temp_count;
        runtime_chain_receive();
        EXPECT_EQ(temp_count, temps);
    }

    std::filesystem::path original_;
    std::filesystem::path root_;
    std::filesystem::path target_;
};
