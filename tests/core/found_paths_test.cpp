#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "found_paths.h"
#include "fs_ops.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;

std::vector<NativeString> ReadBack(const FoundPaths& paths, std::vector<FolderIdentity>* identities = nullptr) {
    std::vector<NativeString> out;
    FoundPaths::Cursor cursor(paths);
    while (cursor.next()) {
        out.emplace_back(cursor.path());
        if (identities != nullptr) identities->push_back(cursor.identity());
    }
    return out;
}

struct Sequence {
    const char* what;
    std::vector<std::string> paths;
};

// Orders a walk finds folders in, and what would trip a store that keeps only the
// difference to the path before: a path that is the one before cut short, one
// that shares only part of a name, one repeated, one with nothing in common.
const Sequence kSequences[] = {
    {"nothing", {}},
    {"one path", {"/d/a/"}},
    {"a chain found deepest first", {"/d/a/b/c/d/", "/d/a/b/c/", "/d/a/b/", "/d/a/", "/d/"}},
    {"a chain found top first", {"/d/", "/d/a/", "/d/a/b/", "/d/a/b/c/"}},
    {"siblings", {"/d/a/", "/d/b/", "/d/bb/", "/d/b/", "/d/ba/"}},
    {"a name that shares part of the one before", {"/d/alpha/", "/d/alp/", "/d/alphabet/"}},
    {"the same path twice", {"/d/a/", "/d/a/", "/d/a/"}},
    {"nothing in common, then the empty path", {"/d/a/", "x/", "", "/"}},
    {"names beyond ASCII", {"/d/\xe7\xa9\xba/", "/d/\xe7\xa9\xba\xe7\x99\xbd/", "/d/\xe6\x96\x87/"}},
};

class FoundPathsOrder : public ::testing::TestWithParam<Sequence> {};

TEST_P(FoundPathsOrder, GivesBackEveryPathWithItsIdentityInTheOrderAppended) {
    FoundPaths paths;
    std::vector<NativeString> expected;
    std::vector<FolderIdentity> identities;
    for (const std::string& path : GetParam().paths) {
        expected.push_back(NativeFromUtf8(path));
        FolderIdentity identity;
        identity.known = true;
        identity.file = expected.size();
        identities.push_back(identity);
        paths.append(expected.back(), identity);
    }
    EXPECT_EQ(paths.size(), expected.size());
    std::vector<FolderIdentity> readIdentities;
    EXPECT_EQ(ReadBack(paths, &readIdentities), expected);
    ASSERT_EQ(readIdentities.size(), identities.size());
    for (std::size_t i = 0; i < identities.size(); ++i) EXPECT_EQ(readIdentities[i].file, identities[i].file) << i;
    // Reading does not use the store up: a second cursor sees the same.
    EXPECT_EQ(ReadBack(paths), expected);
}

INSTANTIATE_TEST_SUITE_P(Sequences, FoundPathsOrder, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what)) {
                                 name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                             }
                             return name;
                         });

TEST(FoundPaths, ADeepChainFoundDeepestFirstCostsItsNamesNotItsPaths) {
    // 3,000 levels of "level/": kept whole, the paths would take 27 million
    // characters; the store keeps the deepest once and nothing for the rest.
    constexpr std::size_t kLevels = 3000;
    const NativeString level = NativeFromUtf8("level/");
    NativeString deepest = NativeFromUtf8("/d/");
    for (std::size_t i = 0; i < kLevels; ++i) deepest += level;
    FoundPaths paths;
    for (std::size_t i = 0; i < kLevels; ++i) {
        paths.append(NativeStringView(deepest).substr(0, deepest.size() - i * level.size()), FolderIdentity{});
    }
    EXPECT_EQ(paths.characters(), deepest.size());
    FoundPaths::Cursor cursor(paths);
    for (std::size_t i = 0; i < kLevels; ++i) {
        ASSERT_TRUE(cursor.next());
        ASSERT_EQ(cursor.path(), NativeStringView(deepest).substr(0, deepest.size() - i * level.size())) << i;
    }
    EXPECT_FALSE(cursor.next());
}

}  // namespace
}  // namespace kestrane
