#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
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

// A file whose settings cannot be made out (damaged, or written by a newer version with a type
// this one does not know) is ignored when read, and moved aside, not lost, when the map is
// written over it; an older file moved aside before gives way.
TEST_F(SettingsFile, AnUnreadableFileIsIgnoredAndMovedAsideWhenReplaced) {
    // One entry "a" with the invalid type tag 99, and one cut short.
    const std::string unknown_tag("\x01\0\0\0\x01\0\0\0a\x63\0\0\0\0\0\0\0", 17);
    const std::string truncated("\x02\0\0\0\x01\0\0\0a\x02\0\0\0\x01\0\0\0", 17);
    // A file of zeros reads as a count of 0 followed by bytes that belong to no settings; so
    // does a good map with bytes after it.
    const std::string zeros(64, '\0');
    const std::string trailing("\x01\0\0\0\x01\0\0\0a\x02\0\0\0\x01\0\0\0junk", 21);
    // A good map whose one text is larger than settings can need.
    std::string large("\x01\0\0\0\x01\0\0\0a\x01\0\0\0", 13);
    const std::size_t text = iface::settings_file_max_size;
    for (int shift = 0; shift < 32; shift += 8)
        large += static_cast<char>((text >> shift) & 0xff);
    large += std::string(text, 'x');
    const std::string aside = m_file + iface::settings_unreadable_suffix;
    any_map good;
    good["auto_update"] = false;
    for (const std::string& damaged : {unknown_tag, truncated, zeros, trailing, large}) {
        write_bytes(damaged);
        any_map map;
        map["before"] = true;
        std::string problem;
        EXPECT_FALSE(iface::load_settings_file(m_file, map, &problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(map.size(), 1u) << "a damaged file must not change the map";
        EXPECT_EQ(bytes(), damaged) << "reading leaves the file as it is";

        std::string moved;
        ASSERT_TRUE(iface::save_settings_file(m_file, good, {}, nullptr, &moved));
        EXPECT_EQ(moved, m_file + " could not be read (" + problem + "); it is kept as " + aside);
        std::ifstream in(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
        any_map read;
        EXPECT_TRUE(iface::load_settings_file(m_file, read));
        EXPECT_EQ(boost::any_cast<bool>(read.at("auto_update")), false);
    }

    // A sparse file of 3 GB is refused without being read, and moved aside whole.
    fs::remove(aside);
    fs::remove(m_file);
    {
        std::ofstream(m_file, std::ios::binary) << std::string(4, '\0');
    }
    fs::resize_file(m_file, 3ull << 30);
    any_map map;
    std::string problem;
    EXPECT_FALSE(iface::load_settings_file(m_file, map, &problem));
    EXPECT_NE(problem.find("3221225472 bytes, more than"), std::string::npos) << problem;
    std::string moved_sparse;
    ASSERT_TRUE(iface::save_settings_file(m_file, good, {}, nullptr, &moved_sparse));
    EXPECT_EQ(fs::file_size(aside), 3ull << 30) << moved_sparse;
    std::ostringstream good_form(std::ios::binary);
    iface::write(good_form, good);
    EXPECT_EQ(bytes(), good_form.str());

    // Control: a readable file is replaced and nothing is moved aside; so is the empty map's
    // own form, four zero bytes, and an empty file.
    for (const std::string& readable : {std::string(4, '\0'), std::string()}) {
        write_bytes(readable);
        any_map read;
        read["before"] = true;
        EXPECT_TRUE(iface::load_settings_file(m_file, read));
        std::string moved;
        ASSERT_TRUE(iface::save_settings_file(m_file, good, {}, nullptr, &moved));
        EXPECT_TRUE(moved.empty()) << moved;
    }
    fs::remove(aside);
    std::string moved;
    ASSERT_TRUE(iface::save_settings_file(m_file, good, {}, nullptr, &moved));
    EXPECT_TRUE(moved.empty()) << moved;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});
}

// When the unreadable file cannot be moved aside, it stays where it is and nothing replaces it.
TEST_F(SettingsFile, AnUnreadableFileThatCannotBeMovedAsideIsKept) {
    const std::string damaged("\x01\0\0\0\x01\0\0\0a\x63\0\0\0\0\0\0\0", 17);
    write_bytes(damaged);
    const std::string aside = m_file + iface::settings_unreadable_suffix;
    iface::settings_file_calls calls;
    calls.rename = [&aside](const fs::path& from, const fs::path& to) {
        if (to == aside) {
            errno = EACCES;
            return -1;
        }
        return std::rename(from.c_str(), to.c_str());
    };
    iface::set_settings_file_calls(calls);
    any_map good;
    good["auto_update"] = false;
    std::string problem, moved;
    const bool written = iface::save_settings_file(m_file, good, {}, &problem, &moved);
    iface::set_settings_file_calls({});
    EXPECT_FALSE(written);
    EXPECT_NE(problem.find("cannot move " + m_file), std::string::npos) << problem;
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(bytes(), damaged);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});
}

// Every step of the write fails in turn, through the file-system seam (so root too meets the
// failure): the old file stays whole, the reason names the step, no temporary file is left.
TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
    any_map old_map;
    old_map["auto_update"] = true;
    ASSERT_TRUE(iface::save_settings_file(m_file, old_map));
    const std::string old_bytes = bytes();

    auto failing = [](int code) {
        return [code](auto&&...) {
            errno = code;
            return -1;
        };
    };
    struct case_t {
        const char* step;
        iface::settings_file_calls calls;
        const char* reason;
    };
    std::vector<case_t> cases(5);
    cases[0] = {"create", {}, "cannot create a temporary file"};
    cases[0].calls.create = failing(EACCES);
    cases[1] = {"write", {}, "cannot write"};
    cases[1].calls.write = [](iface::file_handle, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    cases[2] = {"write that makes no progress", {}, "cannot write"};
    cases[2].calls.write = [](iface::file_handle, const void*, std::size_t) -> long { return 0; };
    cases[3] = {"sync", {}, "cannot write"};
    cases[3].calls.sync = failing(EIO);
    cases[4] = {"rename", {}, "cannot replace"};
    cases[4].calls.rename = failing(EXDEV);

    any_map new_map;
    new_map["auto_update"] = false;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.step);
        iface::set_settings_file_calls(c.calls);
        std::string problem;
        const bool written = iface::save_settings_file(m_file, new_map, {}, &problem);
        iface::set_settings_file_calls({});
        EXPECT_FALSE(written);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_EQ(bytes(), old_bytes);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});
    }
    // Control: with the system's calls the same write goes through.
    ASSERT_TRUE(iface::save_settings_file(m_file, new_map));
    EXPECT_NE(bytes(), old_bytes);
}

// A replaced file keeps its permissions; a new one gets those the process gives new files, not
// the owner-only ones of a temporary file.
TEST_F(SettingsFile, PermissionsAreThoseOfTheReplacedFileOrTheProcesssDefault) {
    auto mode_of = [&] { return fs::status(m_file).permissions() & fs::perms::all; };
    any_map map;
    map["auto_update"] = true;
    for (const ::mode_t mask : {0022, 0077, 0002}) {
        SCOPED_TRACE(mask);
        fs::remove(m_file);
        const ::mode_t old_mask = ::umask(mask);
        const bool written = iface::save_settings_file(m_file, map);
        ::umask(old_mask);
        ASSERT_TRUE(written);
        EXPECT_EQ(static_cast<unsigned>(mode_of()), 0666u & ~static_cast<unsigned>(mask));
    }
    for (const unsigned mode : {0640u, 0604u, 0664u}) {
        SCOPED_TRACE(mode);
        fs::permissions(m_file, static_cast<fs::perms>(mode));
        ASSERT_TRUE(iface::save_settings_file(m_file, map));
        EXPECT_EQ(static_cast<unsigned>(mode_of()), mode);
    }
}

// Something at the path that is no regular file is never waited on, and what cannot be read
// is kept: its settings never reached the map, so replacing it would lose them.
TEST_F(SettingsFile, WhatCannotBeReadIsNotWaitedOnAndIsKept) {
    any_map map;
    map["before"] = true;
    any_map next;
    next["auto_update"] = false;

    ASSERT_EQ(::mkfifo(m_file.c_str(), 0644), 0);  // a writer that never comes would block a read
    std::string problem;
    EXPECT_FALSE(iface::load_settings_file(m_file, map, &problem));
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
    EXPECT_EQ(map.size(), 1u);
    problem.clear();
    EXPECT_FALSE(iface::save_settings_file(m_file, next, {}, &problem));
    EXPECT_NE(problem.find("it is kept"), std::string::npos) << problem;
    EXPECT_TRUE(fs::is_fifo(m_file));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.bin"});
    fs::remove(m_file);

    if (::geteuid() == 0)
        return;  // root reads every file; the FIFO above stands for what cannot be read
    any_map stored;
    stored["auto_update"] = true;
    ASSERT_TRUE(iface::save_settings_file(m_file, stored));
    const std::string stored_bytes = bytes();
    fs::permissions(m_file, fs::perms::none);
    problem.clear();
    EXPECT_FALSE(iface::load_settings_file(m_file, map, &problem));
    EXPECT_NE(problem.find("cannot open"), std::string::npos) << problem;
    EXPECT_EQ(map.size(), 1u);
    problem.clear();
    EXPECT_FALSE(iface::save_settings_file(m_file, next, {}, &problem));
    EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;
    fs::permissions(m_file, fs::perms::owner_read);
    EXPECT_EQ(bytes(), stored_bytes);
}

// A settings file kept elsewhere through a link (a synced folder, a dotfile manager) is written
// where the link leads: the link stays as it is, the file it leads to gets the new settings and
// keeps its permissions, an unreadable one is moved aside beside it, and nothing is left beside
// either. A link that leads nowhere is a missing file: nothing to read, and the new file is made
// where it leads.
TEST_F(SettingsFile, ALinkIsWrittenThroughToTheFileItLeadsTo) {
    const fs::path elsewhere = m_dir / "synced";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "kept.bin";
    const auto file_bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto form_of = [](const any_map& map) {
        std::ostringstream out(std::ios::binary);
        iface::write(out, map);
        return out.str();
    };
    const auto entries = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto mode_of = [](const fs::path& path) {
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all);
    };

    // settings.bin leads to the other folder's kept.bin, where link.bin leads as well.
    fs::create_symlink("kept.bin", elsewhere / "link.bin");
    const std::vector<std::string> other_folder{"kept.bin", "link.bin"};
    const struct {
        const char* name;
        fs::path link;  // what settings.bin holds
    } cases[] = {
        {"an absolute link", target},
        {"a relative link", fs::path("synced") / "kept.bin"},
        {"a link to a link", elsewhere / "link.bin"},
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_file);
        fs::create_symlink(c.link, m_file);
        any_map before;
        before["count"] = count;
        ASSERT_TRUE(iface::save_settings_file(target, before));
        fs::permissions(target, static_cast<fs::perms>(0604));

        any_map read;
        ASSERT_TRUE(iface::load_settings_file(m_file, read));
        EXPECT_EQ(boost::any_cast<int>(read.at("count")), count);
        any_map next;
        next["count"] = ++count;
        std::string problem;
        ASSERT_TRUE(iface::save_settings_file(m_file, next, {}, &problem)) << problem;
        EXPECT_TRUE(fs::is_symlink(m_file));
        EXPECT_EQ(fs::read_symlink(m_file), c.link);
        EXPECT_TRUE(fs::is_symlink(elsewhere / "link.bin"));
        EXPECT_EQ(file_bytes(target), form_of(next));
        EXPECT_EQ(mode_of(target), 0604u);
        EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"settings.bin", "synced"}));
        EXPECT_EQ(entries(elsewhere), other_folder);
    }

    // An unreadable file behind the link is moved aside where it lies.
    const std::string damaged("\x01\0\0\0\x01\0\0\0a\x63\0\0\0\0\0\0\0", 17);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << damaged;
    any_map good;
    good["auto_update"] = false;
    std::string moved;
    ASSERT_TRUE(iface::save_settings_file(m_file, good, {}, nullptr, &moved));
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(file_bytes(elsewhere / "kept.bin.unreadable"), damaged) << moved;
    EXPECT_EQ(file_bytes(target), form_of(good));
    fs::remove(elsewhere / "kept.bin.unreadable");

    // A link that leads nowhere: nothing is read, and the file is made where it leads.
    fs::remove(target);
    any_map map;
    map["before"] = true;
    std::string problem;
    EXPECT_TRUE(iface::load_settings_file(m_file, map, &problem));
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_EQ(map.size(), 1u);
    const ::mode_t old_mask = ::umask(0022);
    const bool written = iface::save_settings_file(m_file, good, {}, &problem);
    ::umask(old_mask);
    ASSERT_TRUE(written) << problem;
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(file_bytes(target), form_of(good));
    EXPECT_EQ(mode_of(target), 0644u);
    EXPECT_EQ(entries(elsewhere), other_folder);

    // One that leads into a folder that does not exist: nothing is written, the link is kept.
    fs::remove(m_file);
    fs::create_symlink(elsewhere / "gone" / "kept.bin", m_file);
    problem.clear();
    EXPECT_FALSE(iface::save_settings_file(m_file, good, {}, &problem));
    EXPECT_EQ(problem, "cannot create a temporary file beside " +
                           (elsewhere / "gone" / "kept.bin").string() +
                           ": No such file or directory");
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"settings.bin", "synced"}));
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
