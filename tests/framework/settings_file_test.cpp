#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "framework/serialization.h"
#include "framework/settings_file.h"

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("carvex-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "settings.bin").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }
    std::string bytes() const {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_bytes(const std::string& b) const {
        std::ofstream(m_file, std::ios::binary) << b;
    }
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        return names;
    }

    fs::path m_dir;
    std::string m_file;
};

TEST_F(SettingsFile, RoundTripWritesExactlyTheMapForm) {
    any_map map;
    map["auto_update"] = false;
    map["count"] = 7;
    ASSERT_TRUE(iface::save_settings_file(m_file, map));

    std::ostringstream expected(std::ios::binary);
    iface::write(expected, map);
    EXPECT_EQ(bytes(), expected.str());
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});  // no temporary left

    any_map read;
    ASSERT_TRUE(iface::load_settings_file(m_file, read));
    EXPECT_EQ(boost::any_cast<bool>(read.at("auto_update")), false);
    EXPECT_EQ(boost::any_cast<int>(read.at("count")), 7);
}

TEST_F(SettingsFile, AValueWithoutBinaryFormIsSkippedAndReported) {
    any_map map;
    map["auto_update"] = true;
    map["odd"] = 2.5;  // a double has no tag
    std::vector<std::string> skipped;
    ASSERT_TRUE(iface::save_settings_file(
        m_file, map, [&](const std::string& key, const std::string&) { skipped.push_back(key); }));
    EXPECT_EQ(skipped, std::vector<std::string>{"odd"});

    any_map read;
    ASSERT_TRUE(iface::load_settings_file(m_file, read));
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(boost::any_cast<bool>(read.at("auto_update")), true);
}

TEST_F(SettingsFile, MissingFileLeavesTheMapAlone) {
    any_map map;
    map["kept"] = 1;
    std::string problem;
    EXPECT_TRUE(iface::load_settings_file(m_file, map, &problem));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(problem.empty());
}

TEST_F(SettingsFile, DamagedFileIsIgnoredAndKeptUntilReplaced) {
    // One entry "a" with the invalid type tag 99, and one cut short.
    const std::string unknown_tag("\x01\0\0\0\x01\0\0\0a\x63\0\0\0\0\0\0\0", 17);
    const std::string truncated("\x02\0\0\0\x01\0\0\0a\x02\0\0\0\x01\0\0\0", 17);
    for (const std::string& damaged : {unknown_tag, truncated}) {
        write_bytes(damaged);
        any_map map;
        map["before"] = true;
        std::string problem;
        EXPECT_FALSE(iface::load_settings_file(m_file, map, &problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(map.size(), 1u) << "a damaged file must not change the map";
        EXPECT_EQ(bytes(), damaged) << "a damaged file stays until a good one replaces it";
    }
    any_map good;
    good["auto_update"] = false;
    ASSERT_TRUE(iface::save_settings_file(m_file, good));
    any_map read;
    EXPECT_TRUE(iface::load_settings_file(m_file, read));
    EXPECT_EQ(boost::any_cast<bool>(read.at("auto_update")), false);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
    any_map old_map;
    old_map["auto_update"] = true;
    ASSERT_TRUE(iface::save_settings_file(m_file, old_map));
    const std::string old_bytes = bytes();

    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only folder";
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    any_map new_map;
    new_map["auto_update"] = false;
    std::string problem;
    EXPECT_FALSE(iface::save_settings_file(m_file, new_map, {}, &problem));
    EXPECT_FALSE(problem.empty());
    fs::permissions(m_dir, fs::perms::owner_all);
    EXPECT_EQ(bytes(), old_bytes);
}

TEST_F(SettingsFile, AFileThatCannotBeReplacedReportsAndLeavesNoTemporary) {
    // A folder where the file should be: the rename fails whoever runs the test.
    fs::create_directory(m_file);
    any_map map;
    map["auto_update"] = true;
    std::string problem;
    EXPECT_FALSE(iface::save_settings_file(m_file, map, {}, &problem));
    EXPECT_NE(problem.find("cannot replace"), std::string::npos) << problem;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});
}

}  // namespace
