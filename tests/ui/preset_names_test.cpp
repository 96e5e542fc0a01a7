#include "ui/preset_names.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A record in memory, as the profile would keep it.
struct MemoryNames final : PresetNameRecord {
    PresetNameTable load() override { return kept; }
    std::string keep(const PresetNameTable& names) override {
        ++keeps;
        if (!problem.empty()) {
            return problem;
        }
        kept = names;
        return {};
    }
    PresetNameTable kept;
    int keeps = 0;
    std::string problem;
};

struct Known {
    std::map<Frequency, std::string> names;
    std::string operator()(Frequency frequency) const {
        auto found = names.find(frequency);
        return found == names.end() ? std::string() : found->second;
    }
};

// A fresh set of names kept in memory, with every preset empty.
class PresetNamesTest : public testing::Test {
protected:
    MemoryNames record;
    PresetNames names{&record};
    PresetTable presets{};
};

}  // namespace

TEST_F(PresetNamesTest, ANameBelongsToTheFrequencyItWasStoredWith) {
    Known known{{{8810, "KX 88.10"}, {9910, "JAZZLINE"}}};

    presets[0] = 8810;
    EXPECT_TRUE(names.follow(presets, known));
    EXPECT_EQ(names.at(presets, 0), "KX 88.10");

    // Stored again with a frequency whose station is not known: the old name goes.
    presets[0] = 9530;
    EXPECT_TRUE(names.follow(presets, known));
    EXPECT_EQ(names.at(presets, 0), "");

    // The name comes once it is known, and stays when it is no longer heard.
    known.names[9530] = "LATE";
    EXPECT_TRUE(names.follow(presets, known));
    EXPECT_EQ(names.at(presets, 0), "LATE");
    EXPECT_FALSE(names.follow(presets, Known{}));
    EXPECT_EQ(names.at(presets, 0), "LATE");

    // Another name heard there later does not rename it; an emptied preset has none.
    EXPECT_FALSE(names.follow(presets, Known{{{9530, "OTHER"}}}));
    EXPECT_EQ(names.at(presets, 0), "LATE");
    presets[0] = 0;
    EXPECT_TRUE(names.follow(presets, known));
    EXPECT_EQ(names.at(presets, 0), "");
}

TEST(PresetNames, KeptNamesShowOnlyWhereThePresetStillHoldsTheirFrequency) {
    MemoryNames record;
    record.kept[0] = {8810, "KX 88.10"};
    record.kept[1] = {9150, "KLASSIK"};
    PresetNames names(&record);
    PresetTable presets{};
    presets[0] = 8810;
    presets[1] = 9990;  // changed while the names were not looked at
    EXPECT_EQ(names.at(presets, 0), "KX 88.10");
    EXPECT_EQ(names.at(presets, 1), "");
    EXPECT_EQ(names.at(presets, 2), "");
}

// A burst of stores is kept once; a keep that failed is tried again at the next.
TEST_F(PresetNamesTest, WhatChangedIsKeptOnceAndAFailedKeepIsTriedAgain) {
    Known known{{{8810, "A"}, {9150, "B"}}};
    presets[0] = 8810;
    names.follow(presets, known);
    presets[1] = 9150;
    names.follow(presets, known);
    EXPECT_EQ(names.keep(), "");
    EXPECT_EQ(record.keeps, 1);
    EXPECT_EQ(record.kept[1], (PresetName{9150, "B"}));
    EXPECT_EQ(names.keep(), "");
    EXPECT_EQ(record.keeps, 1);

    record.problem = "Cannot save";
    presets[1] = 8810;
    names.follow(presets, known);
    EXPECT_EQ(names.keep(), "Cannot save");
    record.problem.clear();
    EXPECT_EQ(names.keep(), "");
    EXPECT_EQ(record.kept[1], (PresetName{8810, "A"}));

    PresetNames sessionOnly;
    EXPECT_TRUE(sessionOnly.follow(presets, known));
    EXPECT_EQ(sessionOnly.at(presets, 1), "A");
    EXPECT_EQ(sessionOnly.keep(), "");
}
