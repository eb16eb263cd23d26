// make_corpus DIR: writes the seed corpus of every fuzz target, one subfolder per target
// named after it without the "fuzz_" prefix (DIR/any_map/ for fuzz_any_map).
//
// Each seed family has its own function; add one for a new fuzz target and call it from main.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/blob.h"
#include "framework/serialization.h"

#include <boost/make_shared.hpp>

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"
#include "ci/math/vec.h"

namespace fs = std::filesystem;

namespace {

// Writes `bytes` as DIR/<name>; answers false on failure.
bool write_seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    // Truncation makes a rerun replace an older seed of the same name instead of leaving its tail
    // behind.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches an error that shows only when the
    // last bytes reach the disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", (dir / name).c_str());
        return false;
    }
    return true;
}

fs::path make_family_dir(const fs::path& root, const std::string& family) {
    fs::path dir = root / family;
    // Creates the root too when it is missing and accepts a folder that already exists; a real
    // failure throws and is caught in main.
    fs::create_directories(dir);
    return dir;
}

// Fills the matrix storage in order with first, first + 1 and so on, so that no two elements are
// equal: counting_mat<int, 3, 1>(-1) holds -1, 0, 1.
template <typename T, std::size_t R, std::size_t C>
sml::mat<T, R, C> counting_mat(T first) {
    sml::mat<T, R, C> m{};
    for (std::size_t i = 0; i < R * C; ++i)
        m.m[i] = first + static_cast<T>(i);
    return m;
}

// Seeds for fuzz_any_map: the parameter maps of the serialisation tests.
bool write_any_map_seeds(const fs::path& root) {
    const fs::path dir = make_family_dir(root, "any_map");
    any_map all_tags;
    all_tags[""] = std::string();
    // The bytes c3 a9 are one character in UTF-8, so this text has five characters but a length of
    // six.
    all_tags["text"] = std::string("h\xc3\xa9llo");
    all_tags["flag"] = true;
    all_tags["int"] = -42;
    all_tags["float"] = 0.5f;
    all_tags["v2"] = counting_mat<float, 2, 1>(1.f);
    all_tags["v3"] = counting_mat<float, 3, 1>(1.f);
    all_tags["v4"] = counting_mat<float, 4, 1>(1.f);
    all_tags["m33"] = counting_mat<float, 3, 3>(1.f);
    all_tags["m34"] = counting_mat<float, 3, 4>(1.f);
    all_tags["m44"] = counting_mat<float, 4, 4>(1.f);
    all_tags["i2"] = counting_mat<int, 2, 1>(-1);
    all_tags["i3"] = counting_mat<int, 3, 1>(-1);
    all_tags["i4"] = counting_mat<int, 4, 1>(-1);

    sml::mat<float, 4, 1> colour{{1.f, 0.5f, 0.25f, 1.f}};
    const std::vector<std::pair<std::string, any_map>> seeds = {
        {"empty", {}},
        {"active_name", {{"active", true}, {"name", std::string("Tree")}}},
        {"colour", {{"color", colour}}},
        {"settings", {{"auto_update", false}}},
        {"all_tags", all_tags},
    };
    bool ok = true;
    for (const auto& [name, map] : seeds) {
        std::ostringstream out(std::ios::binary);
        iface::write(out, map);
        // The write stands before "&& ok", so one failed seed is remembered without keeping the
        // later ones from being written.
        ok = write_seed(dir, name, out.str()) && ok;
    }
    return ok;
}

// Seeds for fuzz_project: projects of every shape the project tests use.
bool write_project_seeds(const fs::path& root) {
    using namespace carvexsketchup;
    const fs::path dir = make_family_dir(root, "project");
    auto write_project = [&](const std::string& name, const ProjectData& project) {
        std::ostringstream out(std::ios::binary);
        project.save(out);
        return write_seed(dir, name, out.str());
    };
    bool ok = true;

    auto manager = boost::make_shared<TreeDataManager>();
    ProjectData project;
    // Saved before makeDefault runs, so this seed is the project as constructed.
    ok = write_project("empty", project) && ok;
    project.makeDefault(manager);
    ok = write_project("default", project) && ok;

    // Nested operations, a wide operation, a named and coloured operand, a second tree.
    TreeDataPtr parent = manager->getTreeDataByID(1);
    // Each new operation becomes the parent of the next, which gives a chain twelve deep;
    // afterwards parent is the innermost one and receives the nine operands below.
    for (int i = 0; i < 12; ++i)
        parent = manager->createTreeData(TREE_DATA_OPERATION, parent);
    for (int i = 0; i < 8; ++i)
        manager->createTreeData(TREE_DATA_OPERAND, parent);
    TreeDataPtr operand = manager->createTreeData(TREE_DATA_OPERAND, parent);
    any_map params = operand->getParams();
    // Both escapes lie outside ASCII, so the seed exercises the conversion of wide text.
    params["name"] = std::wstring(L"\u00c9tag\u00e8re");
    params["color"] = ci::math::vec4<float>(1.f, 0.5f, 0.25f, 1.f);
    operand->setParams(params);
    // A tree has no parent node, hence the null pointer; it joins the project through addTree.
    project.addTree(manager->createTreeData(TREE_DATA_TREE, TreeDataPtr()));
    ok = write_project("mixed", project) && ok;
    return ok;
}

// Seeds for fuzz_blob: stored forms of small blobs in the fuzz target's dictionary layout.
bool write_blob_seeds(const fs::path& root) {
    const fs::path dir = make_family_dir(root, "blob");
    // Appends the low n bytes of v, lowest first, as the target's reader expects; higher bytes are
    // dropped. For example, 0x01020304 with n = 3 gives 04 03 02.
    auto le = [](std::string& out, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    // The order and widths of these fields must match the reads in fuzz_blob.cpp; a change on one
    // side needs the same change on the other, or the seeds decode as something else.
    auto layout = [&le](const iface::stored_blob& stored, std::int32_t version) {
        std::string out;
        // 7 sets the three "present" bits and leaves the "non-integer" bits clear; an empty blob
        // gets 0, so its dictionary has none of the three entries.
        le(out, stored.empty() ? 0u : 7u, 1);
        le(out, static_cast<std::uint32_t>(version), 1);
        le(out, static_cast<std::uint32_t>(stored.buffer_size), 4);
        le(out, static_cast<std::uint32_t>(stored.compressed_size), 4);
        // The count has a single byte, so this layout can describe at most 255 chunks.
        le(out, static_cast<std::uint32_t>(stored.chunks.size()), 1);
        for (const auto& chunk : stored.chunks) {
            // Kind 0 is an integer array, with bit 7 clear so that element 1 stays readable.
            le(out, 0, 1);
            // The count includes element 0. A chunk of 5 elements therefore takes 1 + 4 + 4 + 4 *
            // 3 = 21 bytes.
            le(out, static_cast<std::uint32_t>(chunk.size()), 4);
            // The target reads element 0 as a signed 32-bit value and the others as unsigned
            // 3-byte values, so a later element survives only within 0 to 0xffffff.
            for (std::size_t k = 0; k < chunk.size(); ++k)
                le(out, static_cast<std::uint32_t>(chunk[k]), k == 0 ? 4 : 3);
        }
        return out;
    };
    std::vector<unsigned char> text(400);
    // The phrase has 12 characters, so the index never reaches its terminating zero; 400 bytes
    // hold it 33 times plus "carv", a repetitive input that compresses well.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<unsigned char>("carvex tree "[i % 12]);
    const std::vector<std::pair<std::string, std::vector<unsigned char>>> blobs = {
        {"empty", {}},
        {"one_byte", {0x2a}},
        {"four_bytes", {1, 2, 3, 4}},
        {"text", text},
    };
    bool ok = true;
    for (const auto& [name, blob] : blobs) {
        const iface::stored_blob stored = iface::encode_blob(blob);
        ok = write_seed(dir, name, layout(stored, iface::blob_serialization_version)) && ok;
    }
    // The text blob once more, with its version entry set to 1 whatever version the encoder's
    // constant names.
    ok = write_seed(dir, "text_v1", layout(iface::encode_blob(text), 1)) && ok;
    return ok;
}

}  // namespace

// Exits with 0 when every seed was written, 1 when a write failed or an exception ended the run,
// and 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    try {
        const fs::path root = argv[1];
        bool ok = true;
        // As with single seeds, each family runs even if an earlier one reported a failure; only
        // an exception skips the rest.
        ok = write_any_map_seeds(root) && ok;
        ok = write_project_seeds(root) && ok;
        ok = write_blob_seeds(root) && ok;
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_corpus: %s\n", e.what());
        return 1;
    }
}
