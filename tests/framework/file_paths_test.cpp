// The framework's file routes (the start-up's folders and log file, the settings file, the
// services file) in folders whose names are not ASCII and whose paths are longer than the 260
// characters of the classic Windows limit: every route takes the path as the system named it and
// reports the system's own error. Run on Linux and, in the Windows build, under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "framework/file_paths.h"
#include "framework/serialization.h"
#include "framework/services_config.h"
#include "framework/settings_file.h"

namespace fs = std::filesystem;

namespace {

// A user's name that is not ASCII: letters with marks, CJK and an emoji (a surrogate pair in
// UTF-16).
const char* const unusual_name = u8"Zoë Ødegård 山田 🙂";

#ifdef _WIN32
const int missing_folder_error = ERROR_PATH_NOT_FOUND;
#else
const int missing_folder_error = ENOENT;
#endif

std::string bytes_of(const fs::path& file) {
    std::ifstream in(iface::system_form(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text_of(const fs::path& file) {
    std::ifstream in(iface::system_form(file));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string form_of(const any_map& map) {
    std::ostringstream out(std::ios::binary);
    iface::write(out, map);
    return out.str();
}

// The names in a folder, sorted. On Windows through the wide calls with the folder's system form:
// the C run time's own listing takes no path longer than MAX_PATH.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((iface::system_form(folder) / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {"(cannot list " + iface::path_text(folder) + ")"};
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(iface::path_text(fs::path(name)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
#endif
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a folder with everything in it, however deep.
void remove_tree(const fs::path& folder) {
#ifdef _WIN32
    for (const std::string& name : entries(folder)) {
        if (name.compare(0, 13, "(cannot list ") == 0)
            return;
        const fs::path entry = folder / iface::utf8_path(name);
        const std::wstring system = iface::system_form(entry).native();
        const DWORD attributes = GetFileAttributesW(system.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            remove_tree(entry);
        } else {
            SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(system.c_str());
        }
    }
    RemoveDirectoryW(iface::system_form(folder).c_str());
#else
    std::error_code ignored;
    fs::remove_all(folder, ignored);
#endif
}

class FileRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = fs::temp_directory_path() /
                 ("carvex-routes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        remove_tree(m_base);
        fs::create_directories(m_base);
    }
    void TearDown() override { remove_tree(m_base); }

    // The folders of the table: one named in ASCII, one that is not, and one under it whose path
    // is longer than 260 characters (each folder of it made by the route under test).
    struct folder_case {
        std::string name;
        fs::path folder;
    };
    std::vector<folder_case> folders() const {
        const fs::path unusual = m_base / iface::utf8_path(unusual_name);
        fs::path deep = unusual;
        while (iface::path_text(deep).size() < 300)
            deep /= iface::utf8_path(u8"Dokumente und Einstellungen æøå 文書");
        return {{"ASCII", m_base / "plain"}, {"not ASCII", unusual}, {"long", deep}};
    }

    // Makes `folder` under the base folder, one folder at a time, as the start-up makes its own.
    ::testing::AssertionResult make_folders(const fs::path& folder) const {
        fs::path made = m_base;
        for (const fs::path& step : folder.lexically_relative(m_base)) {
            made /= step;
            std::string reason;
            if (!iface::create_folder(made, &reason))
                return ::testing::AssertionFailure() << iface::path_text(made) << ": " << reason;
        }
        return ::testing::AssertionSuccess();
    }

    fs::path m_base;
};

TEST_F(FileRoutes, EveryRouteTakesFoldersNotInAsciiAndLongerThanTheOldLimit) {
    for (const folder_case& c : folders()) {
        SCOPED_TRACE(c.name);
        // The start-up's folders, made one by one under a parent that exists; made again, they
        // are there already.
        ASSERT_TRUE(make_folders(c.folder));
        std::string reason;
        const fs::path user = c.folder / "CarvexLite";
        for (const fs::path& folder : {user, user / "tmp", user / "settings"}) {
            ASSERT_TRUE(iface::create_folder(folder, &reason)) << reason;
            EXPECT_TRUE(iface::create_folder(folder, &reason)) << reason;
        }
        EXPECT_EQ(entries(user), (std::vector<std::string>{"settings", "tmp"}));

        // The log file: emptied at the start, lines appended later.
        const fs::path log = user / "tmp" / "CarvexLite.log";
        for (int round = 0; round < 2; ++round) {
            std::ofstream start;
            iface::open_file(start, log, std::ios::out | std::ios::trunc);
            ASSERT_TRUE(start.is_open());
            start << "CarvexLite log" << std::endl;
        }
        {
            std::ofstream more;
            iface::open_file(more, log, std::ios::out | std::ios::app);
            ASSERT_TRUE(more.is_open());
            more << "a line" << std::endl;
        }
        EXPECT_EQ(text_of(log), "CarvexLite log\na line\n");
        // Removed, as the crash report removes a dump it sent.
        ASSERT_TRUE(iface::remove_file(log, &reason)) << reason;
        EXPECT_EQ(entries(user / "tmp"), std::vector<std::string>{});

        // The settings file: written, replaced, read back, no temporary file left.
        const fs::path settings = user / "settings" / "settings.bin";
        any_map map;
        map["auto_update"] = true;
        std::string problem;
        ASSERT_TRUE(iface::save_settings_file(settings, map, {}, &problem)) << problem;
        map["auto_update"] = false;
        ASSERT_TRUE(iface::save_settings_file(settings, map, {}, &problem)) << problem;
        EXPECT_EQ(bytes_of(settings), form_of(map));
        any_map read;
        ASSERT_TRUE(iface::load_settings_file(settings, read, &problem)) << problem;
        EXPECT_EQ(boost::any_cast<bool>(read.at("auto_update")), false);
        EXPECT_EQ(entries(user / "settings"), std::vector<std::string>{"settings.bin"});

        // The services file beside the library.
        const fs::path services = iface::services_config_path(c.folder);
        EXPECT_EQ(services, c.folder / "services.conf");
        {
            std::ofstream out(iface::system_form(services));
            out << "service_host = 127.0.0.1:8080\n";
        }
        const iface::services_config config = iface::read_services_config(services);
        EXPECT_EQ(config.service_host, "127.0.0.1:8080");
        EXPECT_TRUE(config.problems.empty());
    }
}

// What fails is reported with the path as it is and the system's own description of its error.
TEST_F(FileRoutes, FailuresNameThePathAndTheSystemsOwnError) {
    const fs::path folder = folders().back().folder;
    const fs::path missing = folder / "missing";
    ASSERT_TRUE(make_folders(folder));
    std::string reason;
    const std::string missing_text = iface::system_error_text(missing_folder_error);

    EXPECT_FALSE(iface::create_folder(missing / "CarvexLite", &reason));
    EXPECT_EQ(reason, missing_text);
    reason.clear();
    EXPECT_FALSE(iface::remove_file(missing / "CarvexLiteSketchUp.dmp", &reason));
    EXPECT_EQ(reason, missing_text);

    any_map map;
    map["auto_update"] = true;
    std::string problem;
    const fs::path lost = missing / "settings.bin";
    EXPECT_FALSE(iface::save_settings_file(lost, map, {}, &problem));
    EXPECT_EQ(problem, "cannot create a temporary file beside " + iface::path_text(lost) + ": " +
                           missing_text);

    const iface::services_config config = iface::read_services_config(missing / "services.conf");
    EXPECT_EQ(config.problems, std::vector<std::string>{"cannot open " +
                                                        iface::path_text(missing / "services.conf") +
                                                        ": " + missing_text});

    // A folder where the settings file belongs is no regular file, when read and when written.
    const fs::path settings = folder / "settings.bin";
    ASSERT_TRUE(iface::create_folder(settings, &reason)) << reason;
    problem.clear();
    EXPECT_FALSE(iface::load_settings_file(settings, map, &problem));
    EXPECT_EQ(problem, iface::path_text(settings) + " is not a regular file");
    problem.clear();
    EXPECT_FALSE(iface::save_settings_file(settings, map, {}, &problem));
    EXPECT_EQ(problem,
              "cannot replace " + iface::path_text(settings) + ": it is not a regular file; it is kept");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"settings.bin"});
}

TEST(FilePaths, TextOfAPathAndBack) {
    const fs::path path = iface::utf8_path(unusual_name);
    EXPECT_EQ(iface::path_text(path), unusual_name);
#ifdef _WIN32
    // Wide text all the way: the path holds the UTF-16 of the name.
    EXPECT_EQ(path.native(), L"Zo\u00eb \u00d8deg\u00e5rd \u5c71\u7530 \U0001F642");
    // A lone surrogate, which Windows allows in names, is shown as U+FFFD.
    EXPECT_EQ(iface::path_text(fs::path(std::wstring(L"a\xD800z"))), u8"a\uFFFDz");
#endif
}

#ifdef _WIN32
// The form of the wide file calls: absolute paths with the "\\?\" prefix, cleaned up, so that the
// system takes them at any length; the rest as they are.
TEST(FilePaths, SystemFormOfWindowsPaths) {
    const struct {
        const wchar_t* path;
        const wchar_t* form;
    } cases[] = {
        {L"C:\\Users\\Zo\u00eb\\Documents", L"\\\\?\\C:\\Users\\Zo\u00eb\\Documents"},
        {L"c:/a/./b/../c//d", L"\\\\?\\c:\\a\\c\\d"},
        {L"\\\\server\\share\\folder\\file", L"\\\\?\\UNC\\server\\share\\folder\\file"},
        {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
        {L"relative\\file", L"relative\\file"},
        {L"services.conf", L"services.conf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iface::system_form(fs::path(c.path)).native(), std::wstring(c.form));
}

// A read-only settings file is replaced by one that is read-only too, and an unreadable
// read-only one is moved aside over an older read-only one; nothing is left behind.
TEST_F(FileRoutes, AReadOnlySettingsFileKeepsItsMark) {
    const fs::path folder = folders().back().folder;
    ASSERT_TRUE(make_folders(folder));
    const fs::path settings = folder / "settings.bin";
    const auto attributes = [](const fs::path& file) {
        return GetFileAttributesW(iface::system_form(file).c_str());
    };
    const auto make_read_only = [&](const fs::path& file) {
        ASSERT_TRUE(SetFileAttributesW(iface::system_form(file).c_str(), FILE_ATTRIBUTE_READONLY));
    };
    any_map map;
    map["auto_update"] = true;
    ASSERT_TRUE(iface::save_settings_file(settings, map));
    EXPECT_FALSE(attributes(settings) & FILE_ATTRIBUTE_READONLY) << "a new file has no mark";
    make_read_only(settings);
    map["auto_update"] = false;
    std::string problem;
    ASSERT_TRUE(iface::save_settings_file(settings, map, {}, &problem)) << problem;
    EXPECT_TRUE(attributes(settings) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(bytes_of(settings), form_of(map));

    // Damaged and read-only, with an older read-only file moved aside before.
    const fs::path aside = folder / "settings.bin.unreadable";
    ASSERT_TRUE(SetFileAttributesW(iface::system_form(settings).c_str(), FILE_ATTRIBUTE_NORMAL));
    const std::string damaged("\x01\0\0\0\x01\0\0\0a\x63\0\0\0\0\0\0\0", 17);
    std::ofstream(iface::system_form(settings), std::ios::binary | std::ios::trunc) << damaged;
    std::ofstream(iface::system_form(aside), std::ios::binary) << "older";
    make_read_only(settings);
    make_read_only(aside);
    std::string moved;
    ASSERT_TRUE(iface::save_settings_file(settings, map, {}, &problem, &moved)) << problem;
    EXPECT_EQ(bytes_of(aside), damaged) << moved;
    EXPECT_EQ(bytes_of(settings), form_of(map));
    EXPECT_TRUE(attributes(settings) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"settings.bin", "settings.bin.unreadable"}));
    for (const fs::path& file : {settings, aside})
        SetFileAttributesW(iface::system_form(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
