/*
 * Checks how radioNodeGroup finds the group of radio nodes in udev rule files. The rules are
 * written to temporary folders, the system's passed before the local one, and the group is asked
 * for again after each write, so a step builds on the files left by the one before.
 */
#include "v4l2/radio_group.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_directory.h"

namespace {

// Rule folders as a system lays them out: the distribution's, and the administrator's.
struct RadioGroupTest : testing::Test {
    TemporaryDirectory root;
    std::filesystem::path system = root.path() / "lib";
    std::filesystem::path local = root.path() / "etc";

    void SetUp() override {
        std::filesystem::create_directories(system);
        std::filesystem::create_directories(local);
    }

    void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text;
    }

    std::string group() { return radioNodeGroup({system, local}); }
};

TEST_F(RadioGroupTest, TheRulesGroupForVideo4linuxNodesIsNamed) {
    write(system / "50-udev-default.rules",
          "SUBSYSTEM==\"sound\", GROUP=\"audio\"\n"
          "SUBSYSTEM==\"video4linux\", GROUP=\"video\"\n");
    EXPECT_EQ(group(), "video");
    write(system / "70-radio.rules",
          "SUBSYSTEM==\"video4linux\", MODE=\"0660\", GROUP=\"radio\"\n");
    EXPECT_EQ(group(), "radio") << "a later file wins";
    // The rule is commented out, so it names no group, yet its file hides the system's
    // 70-radio.rules. Only 50-udev-default.rules is left to answer.
    write(local / "70-radio.rules", "# SUBSYSTEM==\"video4linux\", GROUP=\"nobody\"\n");
    EXPECT_EQ(group(), "video") << "the administrator's file replaces the one of the same name";
}

TEST_F(RadioGroupTest, WithoutARuleDebiansGroupIsNamed) {
    write(system / "50-udev-default.rules", "SUBSYSTEM==\"sound\", GROUP=\"audio\"\n");
    EXPECT_EQ(group(), "video");
    // A folder that does not exist counts as one without rules.
    EXPECT_EQ(radioNodeGroup({root.path() / "missing"}), "video");
}

}  // namespace
