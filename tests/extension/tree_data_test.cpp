// Boolean tree nodes: defaults, descriptors, names, translation, and the node byte form.
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/translation.h>

#include <ci/math/vec.h>
#include <ci/param.h>
#include <framework/serialization.h>
#include <sml/mat.h>

#include "carvex/tree_data.h"
#include "extension/node_record_bytes.h"

using namespace carvexsketchup;

namespace {

// The full byte form of a node serves two ends here: comparison with hand-built records, and a
// before-and-after fingerprint that shows whether a failed load touched the node.
std::string saved(const TreeData& node) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    node.save(out);
    return out.str();
}

// The pointer form of any_cast returns null on a type mismatch instead of throwing, so a non-null
// result proves both that the key exists and that the value has exactly type T. No conversion
// takes place: a std::wstring is not found as std::string. The pointer refers into the map and
// lasts as long as that entry.
template <typename T>
const T* held(const any_map& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : boost::any_cast<T>(&it->second);
}

// A record without children, read back through TreeData::load.
TreeData loaded(const std::string& record) {
    // ASSERT_TRUE cannot be used in a function that returns a value, so a refused record is
    // reported but the node is still returned.
    std::istringstream in = bytes::input(record);
    TreeData node;
    EXPECT_TRUE(node.load(in));
    return node;
}

}  // namespace

TEST(TreeData, NewNodesHoldExactlyTheDefaultsOfTheirKind) {
    const TreeData tree(TREE_DATA_TREE, 0);
    // The size check, together with the lookups by key below, rules out extra entries. It is an
    // ASSERT because the lines after it dereference what they look up.
    ASSERT_EQ(tree.getParams().size(), 3u);
    ASSERT_NE(held<bool>(tree.getParams(), "active"), nullptr);
    EXPECT_TRUE(*held<bool>(tree.getParams(), "active"));
    EXPECT_TRUE(*held<bool>(tree.getParams(), "show"));
    ASSERT_NE(held<std::string>(tree.getParams(), "name"), nullptr);
    EXPECT_EQ(*held<std::string>(tree.getParams(), "name"), "Tree - 0");
    EXPECT_EQ(TreeData(TREE_DATA_TREE, 42).getName(), "Tree - 42");

    const TreeData operation(TREE_DATA_OPERATION, 1);
    ASSERT_EQ(operation.getParams().size(), 3u);
    EXPECT_TRUE(*held<bool>(operation.getParams(), "active"));
    ASSERT_NE(held<bool>(operation.getParams(), "show"), nullptr);
    EXPECT_FALSE(*held<bool>(operation.getParams(), "show"));
    EXPECT_EQ(*held<std::string>(operation.getParams(), "operation"), "union");

    const TreeData operand(TREE_DATA_OPERAND, 2);
    ASSERT_EQ(operand.getParams().size(), 2u);
    EXPECT_TRUE(*held<bool>(operand.getParams(), "active"));
    ASSERT_NE(held<std::string>(operand.getParams(), "name"), nullptr);
    EXPECT_EQ(*held<std::string>(operand.getParams(), "name"), "");

    EXPECT_TRUE(operand.active());
    EXPECT_FALSE(operand.show());  // an operand has no "show"
    EXPECT_TRUE(tree.show());
    EXPECT_FALSE(operation.show());

    // A default-constructed node gets none of the tree defaults, although its kind is tree.
    // Loading into such a node therefore shows exactly which keys the record held.
    const TreeData empty;
    EXPECT_EQ(empty.getType(), TREE_DATA_TREE);
    EXPECT_EQ(empty.getID(), -1);
    EXPECT_TRUE(empty.getParams().empty());
    EXPECT_FALSE(empty.active());
}

TEST(TreeData, DescriptorListsPerKind) {
    // The three vectors run in parallel: element i of each describes descriptor i, so the order of
    // the descriptors is tested as well.
    struct Row {
        TreeDataType type;
        std::vector<std::string> labels, binds, types;
    };
    const std::vector<Row> rows = {
        {TREE_DATA_TREE, {"Active", "Show result", "Name"}, {"active", "show", "name"},
         {"bool", "bool", "string"}},
        {TREE_DATA_OPERATION, {"Active", "Show result", "Operation"}, {"active", "show", "operation"},
         {"bool", "bool", "choice"}},
        {TREE_DATA_OPERAND, {"Active", "Name"}, {"active", "name"}, {"bool", "string"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The node is a temporary that is gone after this statement. The reference stays usable
        // because the list belongs to the kind and not to the node.
        const std::vector<any_map>& list = TreeData(row.type, 0).getDescriptors();
        EXPECT_EQ(&list, &TreeData(row.type, 7).getDescriptors());  // shared, built once
        ASSERT_EQ(list.size(), row.binds.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // Labels are narrow UTF-8 texts, shown as written when no catalogue is loaded.
            ASSERT_NE(held<std::string>(list[i], "name"), nullptr);
            EXPECT_EQ(*held<std::string>(list[i], "name"), row.labels[i]);
            EXPECT_EQ(*held<std::string>(list[i], "bind"), row.binds[i]);
            EXPECT_EQ(*held<std::string>(list[i], "type"), row.types[i]);
        }
    }
    const std::vector<any_map>& tree = TreeData(TREE_DATA_TREE, 0).getDescriptors();
    EXPECT_TRUE(*held<bool>(tree[1], "default"));
    EXPECT_EQ(*held<std::string>(tree[2], "default"), "");
    const std::vector<any_map>& operation = TreeData(TREE_DATA_OPERATION, 0).getDescriptors();
    EXPECT_FALSE(*held<bool>(operation[1], "default"));
    EXPECT_EQ(*held<std::string>(operation[2], "default"), "union");
    // The type must match the stored one exactly, or held returns null. In each pair the first
    // text is the label shown and the second is the value kept in the node's parameters.
    typedef std::vector<std::pair<std::string, std::string>> Choices;
    const Choices expected = {{"Union", "union"},
                              {"Intersection", "intersection"},
                              {"Difference", "difference"},
                              {"Symmetric Difference", "symmetric difference"}};
    ASSERT_NE(held<Choices>(operation[2], "choices"), nullptr);
    EXPECT_EQ(*held<Choices>(operation[2], "choices"), expected);
}

TEST(TreeData, DisplayNames) {
    TreeData operand(TREE_DATA_OPERAND, 2);
    // An operand's stored name starts out empty, and an empty name is displayed as this prompt.
    // Setting the name back to empty below brings the prompt back.
    EXPECT_EQ(operand.getName(), "Double click here and pick from scene");
    operand.setName("Box");
    EXPECT_EQ(operand.getName(), "Box");
    operand.setName("");
    EXPECT_EQ(operand.getName(), "Double click here and pick from scene");

    // A wide name shows as its UTF-8 form.
    any_map params = operand.getParams();
    ci::set_param("name", params, std::wstring(L"K\u00e4se"));
    operand.setParams(params);
    EXPECT_EQ(operand.getName(), "K\xc3\xa4se");

    TreeData operation(TREE_DATA_OPERATION, 1);
    // An operation shows its operation value as its name, so setName must not leave a "name" entry
    // behind in the parameters.
    operation.setName("Box");
    EXPECT_EQ(operation.getParams().count("name"), 0u);
    EXPECT_EQ(operation.getName(), "union");
    params = operation.getParams();
    // setParams replaces the whole map, so a key erased from the copy is gone from the node too,
    // and the displayed name falls back to empty text.
    params.erase("operation");
    operation.setParams(params);
    EXPECT_EQ(operation.getName(), "");

    TreeData tree(TREE_DATA_TREE, 0);
    tree.setName("Housing");
    EXPECT_EQ(tree.getName(), "Housing");
}

namespace {

// A message catalogue in the GNU .mo layout holding the given translations.
std::string moCatalogue(std::vector<std::pair<std::string, std::string>> entries) {
    // The entry with the empty original carries the catalogue's metadata, here the charset of the
    // texts. It goes first because the format lists originals in sorted order; callers pass their
    // own entries already sorted, since nothing is sorted here.
    entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    // The header is seven 32-bit words, 28 bytes, followed by two tables of n pairs of length and
    // offset. With two entries plus the metadata n is 3, so the originals' table starts at 28, the
    // translations' table at 52 and the texts at 76.
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t offset = translations + 8 * n;
    std::string tables, strings;
    // The first pass writes the table and texts of the originals, the second those of the
    // translations. The offset runs on across both, so the two tables lie back to back and so do
    // the two groups of texts.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& e : entries) {
            const std::string& s = pass == 0 ? e.first : e.second;
            // The stored length leaves out the closing NUL while the offset steps over it: "Tree"
            // is entered with length 4 and moves the offset on by 5.
            tables += bytes::le32(static_cast<std::uint32_t>(s.size())) + bytes::le32(offset);
            strings += s + '\0';
            offset += static_cast<std::uint32_t>(s.size()) + 1;
        }
    }
    // The zero before the last offset is the size of the optional hash table, which is left out;
    // its offset then simply points at the end of the texts.
    return bytes::le32(0x950412de) + bytes::le32(0) + bytes::le32(n) + bytes::le32(originals) +
           bytes::le32(translations) + bytes::le32(0) + bytes::le32(offset) + tables + strings;
}

class OneCatalogueLoader : public wxTranslationsLoader {
public:
    explicit OneCatalogueLoader(std::string mo) : m_mo(std::move(mo)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        if (lang != "de")
            return nullptr;
        // The buffer borrows the bytes without copying them, which is why the loader keeps them in
        // a member. The size is passed explicitly because the catalogue contains NUL bytes.
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(m_mo.data(), m_mo.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override {
        wxArrayString langs;
        langs.Add("de");
        return langs;
    }

private:
    std::string m_mo;
};

}  // namespace

// With a catalogue loaded the node texts come out translated; the control for the default case
// above, where no catalogue is loaded and the texts show as written.
TEST(TreeData, NodeTextsGoThroughTheTranslationLookup) {
    EXPECT_EQ(TreeData(TREE_DATA_TREE, 3).getName(), "Tree - 3");
    auto* translations = new wxTranslations;
    // The translations object is global to the process and Set takes ownership of it, as SetLoader
    // does of the loader, so neither is deleted here.
    wxTranslations::Set(translations);
    translations->SetLoader(new OneCatalogueLoader(
        moCatalogue({{"Double click here and pick from scene", "Hier doppelklicken"},
                     {"Tree", "Baum"}})));
    // The language has to be chosen before AddCatalog, which uses it to decide what to ask the
    // loader for.
    translations->SetLanguage("de");
    // The result is kept and asserted later. A failing ASSERT here would return from the test with
    // the catalogue still installed and change the texts seen by later tests.
    const bool added = translations->AddCatalog("carvex");
    const std::string tree = TreeData(TREE_DATA_TREE, 3).getName();
    const std::string operand = TreeData(TREE_DATA_OPERAND, 4).getName();
    // This deletes the installed object and ends the translation. The names were copied into
    // strings beforehand, and the last check shows that no translated text lingers.
    wxTranslations::Set(nullptr);
    ASSERT_TRUE(added);
    EXPECT_EQ(tree, "Baum - 3");
    EXPECT_EQ(operand, "Hier doppelklicken");
    EXPECT_EQ(TreeData(TREE_DATA_TREE, 3).getName(), "Tree - 3");
}

TEST(TreeData, WideTextAndColoursAreConvertedForTheByteForm) {
    TreeData operand(TREE_DATA_OPERAND, 5);
    any_map params;
    ci::set_param("name", params, std::wstring(L"\u00b0C"));
    ci::set_param("color", params, ci::math::vec4<float>(1.f, 0.5f, 0.25f, 1.f));
    operand.setParams(params);

    // After kind 2 and id 5 come the entry count, the entries and a child count of zero. "color"
    // precedes "name" although it was set second, so entries follow key order and not insertion
    // order. The literal before "C" is split because C is a hex digit and would otherwise be read
    // as part of the escape.
    const std::string expected = bytes::head(2, 5) + bytes::le32(2) + bytes::text("color") +
                                 bytes::le32(7) + bytes::f32(1.f) + bytes::f32(0.5f) +
                                 bytes::f32(0.25f) + bytes::f32(1.f) +
                                 bytes::textEntry("name", "\xc2\xb0" "C") + bytes::i32(0);
    EXPECT_EQ(saved(operand), expected);
    // Saving converts a copy: the node still holds its own types.
    EXPECT_NE(held<std::wstring>(operand.getParams(), "name"), nullptr);
    EXPECT_NE((held<ci::math::vec4<float>>(operand.getParams(), "color")), nullptr);

    const TreeData back = loaded(expected);
    EXPECT_EQ(back.getType(), TREE_DATA_OPERAND);
    EXPECT_EQ(back.getID(), 5);
    ASSERT_NE(held<std::string>(back.getParams(), "name"), nullptr);
    EXPECT_EQ(*held<std::string>(back.getParams(), "name"), "\xc2\xb0" "C");
    const auto* colour = held<ci::math::vec4<float>>(back.getParams(), "color");
    ASSERT_NE(colour, nullptr);
    // The 16 bytes are the four floats. Comparing them bitwise is fair because 1, 0.5 and 0.25 are
    // exact in binary.
    EXPECT_EQ(std::memcmp(colour->v, ci::math::vec4<float>(1.f, 0.5f, 0.25f, 1.f).v, 16), 0);
}

TEST(TreeData, ConversionsLeaveOtherValuesAlone) {
    any_map params;
    ci::set_param("i", params, 3);
    ci::set_param("v3", params, sml::mat<float, 3, 1>{{1.f, 2.f, 3.f}});
    // The explicit length keeps the NUL and the "cd" behind it in the wide string. Without it the
    // constructor would stop at "ab" and the cut made by the conversion would go untested.
    ci::set_param("nul", params, std::wstring(L"ab\0cd", 5));
    TreeData::convertParametersToSave(params);
    EXPECT_EQ(*held<int>(params, "i"), 3);
    EXPECT_NE((held<sml::mat<float, 3, 1>>(params, "v3")), nullptr);
    EXPECT_EQ(*held<std::string>(params, "nul"), "ab");  // the text ends at its first NUL
    // The conversion after loading is not the reverse for text: a narrow string stays narrow and
    // is not widened again.
    TreeData::convertLoadedParameters(params);
    EXPECT_NE((held<sml::mat<float, 3, 1>>(params, "v3")), nullptr);
    EXPECT_NE(held<std::string>(params, "nul"), nullptr);
}

TEST(TreeData, LoadReadsHeadAndParametersOnly) {
    // Any version reads as version 1; missing keys stay missing.
    const std::string v7 = bytes::head(1, 9, 7) + bytes::le32(1) + bytes::textEntry("operation", "difference");
    // The trailing count announces two children that never follow. load must neither consume the
    // count nor look for the children, so the stream has to hold exactly these four bytes
    // afterwards.
    std::istringstream in = bytes::input(v7 + bytes::i32(2));
    TreeData node;
    ASSERT_TRUE(node.load(in));
    EXPECT_EQ(node.getType(), TREE_DATA_OPERATION);
    EXPECT_EQ(node.getID(), 9);
    EXPECT_EQ(node.getName(), "difference");
    EXPECT_FALSE(node.active());
    EXPECT_FALSE(node.show());
    EXPECT_EQ(bytes::i32(2), std::string(std::istreambuf_iterator<char>(in), {}));  // child count left

    // A truth value stored as an integer still reads as one.
    const TreeData numeric =
        loaded(bytes::head(0, 1) + bytes::le32(1) + bytes::text("active") + bytes::le32(3) + bytes::i32(2));
    EXPECT_TRUE(numeric.active());
}

TEST(TreeData, RefusedRecordsLeaveTheNodeUnchanged) {
    // These parameters are valid, so in the first three cases the kind alone can be the reason for
    // refusal.
    const std::string goodParams = bytes::le32(1) + bytes::boolEntry("active", true);
    struct Case {
        const char* what;
        std::string data;
        bool throws;
    };
    // Two ways of failing are told apart: an unknown kind makes load return false, while damaged
    // or truncated data makes it throw.
    const std::vector<Case> cases = {
        {"kind 3", bytes::head(3, 1) + goodParams, false},
        {"kind -1", bytes::head(-1, 1) + goodParams, false},
        {"kind 0x40000000", bytes::head(0x40000000, 1) + goodParams, false},
        {"head cut short", bytes::head(0, 1).substr(0, 10), true},
        {"tag 0", bytes::head(0, 1) + bytes::le32(1) + bytes::text("a") + bytes::le32(0), true},
        {"tag 14", bytes::head(0, 1) + bytes::le32(1) + bytes::text("a") + bytes::le32(14), true},
        {"text longer than the data", bytes::head(0, 1) + bytes::le32(1) + bytes::text("a") +
                                          bytes::le32(1) + bytes::le32(1000), true},
        {"entry count beyond the data", bytes::head(0, 1) + bytes::le32(0xffffffffu), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node differs from a default one in kind, id and name, so a load that changed it
        // halfway before failing would show in the saved bytes.
        TreeData node(TREE_DATA_OPERAND, 4);
        node.setName("Box");
        const std::string before = saved(node);
        std::istringstream in = bytes::input(c.data);
        if (c.throws)
            EXPECT_THROW(node.load(in), std::runtime_error);
        else
            EXPECT_FALSE(node.load(in));
        EXPECT_EQ(saved(node), before);
    }
}

TEST(TreeData, SavePassesOnValuesWithoutByteForm) {
    TreeData tree(TREE_DATA_TREE, 0);
    any_map params = tree.getParams();
    ci::set_param("weight", params, 2.5);  // a double has no tag
    // setParams accepts the value without complaint; the type is first rejected when save has to
    // write it.
    tree.setParams(params);
    std::ostringstream out;
    EXPECT_THROW(tree.save(out), iface::unknown_type);
}

// Each value of the operation choice is read as its operation, and is stored as the same text
// it was before: the record keeps the choice value, and reading it back gives the same operation.
TEST(TreeData, TheOperationChoiceValuesAreTheOperationsAndAreStoredAsText) {
    const std::vector<std::pair<std::string, OperationType>> values = {
        {"union", OperationType::Union},
        {"intersection", OperationType::Intersection},
        {"difference", OperationType::Difference},
        {"symmetric difference", OperationType::SymmetricDifference},
    };
    // The pointer is still valid after the loop and after the temporary node is gone, because it
    // points into the descriptor list shared by all operations.
    const std::vector<std::pair<std::string, std::string>>* choices = nullptr;
    for (const any_map& d : TreeData(TREE_DATA_OPERATION, 0).getDescriptors())
        if (const auto* c = held<std::vector<std::pair<std::string, std::string>>>(d, "choices")) choices = c;
    ASSERT_NE(choices, nullptr);
    // The loop below indexes both lists with the same i, so their sizes must agree and the
    // expected values stand in the order of the choices.
    ASSERT_EQ(choices->size(), values.size());
    EXPECT_EQ(TreeData(TREE_DATA_OPERATION, 0).getOperation(), OperationType::Union);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].first);
        EXPECT_EQ((*choices)[i].second, values[i].first);
        EXPECT_EQ(operationTypeName(values[i].second), values[i].first);
        // A new operation already holds "union", so the first row would pass even if the parameter
        // were ignored; the other three rows prove that it is stored and read.
        TreeData node(TREE_DATA_OPERATION, 3);
        any_map params = node.getParams();
        ci::set_param("operation", params, values[i].first);
        node.setParams(params);
        // Within this loop the stream hides the bytes namespace, and the node below hides the
        // helper function loaded.
        std::stringstream bytes;
        node.save(bytes);
        TreeData loaded;
        ASSERT_TRUE(loaded.load(bytes));
        ASSERT_NE(held<std::string>(loaded.getParams(), "operation"), nullptr);
        EXPECT_EQ(*held<std::string>(loaded.getParams(), "operation"), values[i].first);
        EXPECT_EQ(loaded.getOperation(), values[i].second);
    }
}
