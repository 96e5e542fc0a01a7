/*
 * Checks where the profile is kept, first as a plain mapping from two folder values to a path,
 * then through the real environment with a save. The second test points XDG_CONFIG_HOME at a
 * temporary folder, so the save stays out of the user's own settings.
 */
#include "shell/profile_location.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/profile_store.h"
#include "support/temporary_directory.h"

namespace {

TEST(ProfileLocation, FollowsTheXdgConfigFolderOrHome) {
    // Expected wherever HOME is unset or empty; looked up at run time because it differs from user
    // to user.
    const std::string userHome = getpwuid(getuid())->pw_dir;
    const struct {
        const char* configHome;
        const char* home;
        // Empty when no path results: a relative HOME is refused, not replaced by the password
        // entry's folder.
        std::string path;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/kxtune/profile.sqlite"},
        {"/x/config/", "/home/u", "/x/config/kxtune/profile.sqlite"},
        {nullptr, "/home/u", "/home/u/.config/kxtune/profile.sqlite"},
        {"", "/home/u", "/home/u/.config/kxtune/profile.sqlite"},
        {"relative/config", "/home/u", "/home/u/.config/kxtune/profile.sqlite"},
        {nullptr, nullptr, userHome + "/.config/kxtune/profile.sqlite"},
        {"", "", userHome + "/.config/kxtune/profile.sqlite"},
        {nullptr, "relative/home", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profilePathFor(c.configHome, c.home), c.path)
            << (c.configHome ? c.configHome : "unset") << ", " << (c.home ? c.home : "unset");
    }
}

// Sets an environment variable for the life of the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv below, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a later value.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProfileLocation, TheUsersStoreSavesIntoTheConfigFolderFromTheEnvironment) {
    TemporaryDirectory config;
    EnvironmentValue configHome("XDG_CONFIG_HOME", config.path().string());
    ProfileStore store = ProfileStore::forUser();
    EXPECT_EQ(store.path(), config.path() / "kxtune" / "profile.sqlite");

    std::vector<ProfileEntry> entries = {{"VER", {1, 0, 0, 0}}};
    ASSERT_EQ(store.writeEntries("ZENTUNE", entries), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(config.path() / "kxtune" / "profile.sqlite"));
    EXPECT_EQ(ProfileStore::forUser().reader().querySize("ZENTUNE", "VER"), 4u);
}

}  // namespace
