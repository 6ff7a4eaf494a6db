// The executable's own resources, read back from the built program: the version
// block, the manifest and the main icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "kestrane_version.h"
#include "program_under_test.h"
#include "run_program_win32.h"

namespace kestrane {
namespace {

// Keeps a copy of a file's version block in data_ and looks values up in it. What fixed() returns
// points into that copy, so it is valid only as long as this object. Check present() before asking
// for values; the lookups do not check it themselves.
class VersionBlock {
public:
    explicit VersionBlock(const std::wstring& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        if (size == 0) return;
        data_.resize(size);
        // The buffer already has its full size here, so without clearing it a failed read would
        // leave zeros that present() takes for a block.
        if (!GetFileVersionInfoW(file.c_str(), 0, size, data_.data())) data_.clear();
    }

    bool present() const { return !data_.empty(); }

    const VS_FIXEDFILEINFO* fixed() const {
        void* value = nullptr;
        UINT length = 0;
        // The path "\" names the root of the block, where the fixed, language-independent part is
        // kept.
        if (!VerQueryValueW(data_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A string of the block's first translation, or "(missing)".
    std::wstring text(const wchar_t* name) const {
        // One entry of the translation table: the language and code page that name a string table.
        // Only the first entry is read.
        struct Translation {
            WORD language;
            WORD codePage;
        };
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
            length < sizeof(Translation)) {
            return L"(missing)";
        }
        const auto* translation = static_cast<const Translation*>(value);
        wchar_t key[64];
        // Language 0x0409 and code page 0x04b0 give \StringFileInfo\040904b0\FileVersion for the
        // name FileVersion. The part before the name takes 25 characters, so the 64 leave room for
        // a name of at most 38 and the terminator.
        swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
        if (!VerQueryValueW(data_.data(), key, &value, &length) || length == 0) return L"(missing)";
        return std::wstring(static_cast<const wchar_t*>(value));
    }

private:
    std::vector<BYTE> data_;
};

// Converts char by char, which is right for ASCII only.
std::wstring Widened(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

// The block carries the project's version, the one that --version prints.
TEST(Resources, VersionBlockNamesTheProductAndVersion) {
    const VersionBlock block(ProgramUnderTest());
    ASSERT_TRUE(block.present()) << "no version block in the program";

    const VS_FIXEDFILEINFO* fixed = block.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const unsigned* parts = kProgramVersionParts;
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(parts[1], parts[0])) << kProgramVersion;
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(parts[3], parts[2])) << kProgramVersion;
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(parts[1], parts[0])) << kProgramVersion;
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(parts[3], parts[2])) << kProgramVersion;

    const std::wstring version = Widened(kProgramVersion);
    struct Case {
        const wchar_t* name;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"FileDescription", L"Kestrane"},
        {L"ProductName", L"Kestrane"},
        {L"FileVersion", version},
        {L"ProductVersion", version},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block.text(c.name), c.expected) << ::testing::PrintToString(std::wstring(c.name));
    }

    // Ties the block to the running program: the version it prints must be the string stored in
    // its resources.
    const auto run = testing::RunProgram(ProgramUnderTest(), {L"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Standard output is in text mode.
    EXPECT_EQ(Widened(run.out.c_str()), L"kestrane-scan " + block.text(L"FileVersion") + L"\r\n");
}

// Opens a program as data, so that its resources can be read without running any of its code. The
// object owns the module handle and frees it once, which is why it cannot be copied. Check
// loaded() before calling bytes().
class ResourceModule {
public:
    explicit ResourceModule(const std::wstring& file)
        : module_(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    bool loaded() const { return module_ != nullptr; }

    // The bytes of a resource; empty when there is none.
    std::string bytes(const wchar_t* name, const wchar_t* type) const {
        // The pointer from LockResource leads into the loaded module and needs no release of its
        // own. The bytes are copied out, so the result may outlive the module.
        const HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        const HGLOBAL handle = LoadResource(module_, found);
        const void* data = handle != nullptr ? LockResource(handle) : nullptr;
        if (data == nullptr) return {};
        return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
    }

private:
    HMODULE module_;
};

TEST(Resources, ManifestAsksForCommonControlsSixPerMonitorDpiAndNoElevation) {
    const ResourceModule program(ProgramUnderTest());
    ASSERT_TRUE(program.loaded());
    const std::string manifest = program.bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty()) << "no manifest for the loader";

    struct Case {
        const char* what;
        const char* pattern;
    };
    // Name and version must stand in the same tag, name first, because [^>]* cannot cross the end
    // of a tag. White space between tags is free, but letter case counts.
    const Case cases[] = {
        {"common controls 6",
         R"(<dependentAssembly>\s*<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*)"
         R"(version="6\.0\.0\.0")"},
        {"per-monitor DPI awareness", R"(<dpiAware[^>]*>\s*True/PM\s*</dpiAware>)"},
        {"runs as the invoking user", R"(<requestedExecutionLevel\s+level="asInvoker")"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(std::regex_search(manifest, std::regex(c.pattern))) << c.what << "\n" << manifest;
    }
}

TEST(Resources, MainIconIsAnIconGroup) {
    const ResourceModule program(ProgramUnderTest());
    ASSERT_TRUE(program.loaded());
    const std::string group = program.bytes(L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    // A group header (reserved, type 1, count) and one 14-byte entry per image.
    ASSERT_GE(group.size(), 6u);
    // Reads a 16-bit little-endian number: the bytes 01 00 give 1. The casts to unsigned char keep
    // a byte of 0x80 or more from becoming negative and filling the upper bits. The size check
    // above covers the offsets 2 and 4 used below.
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(group[at]) | static_cast<unsigned char>(group[at + 1]) << 8);
    };
    EXPECT_EQ(word(2), 1u) << "an icon, not a cursor";
    EXPECT_GE(word(4), 1u);
    // Three images, for example, need exactly 6 + 14 * 3 = 48 bytes.
    EXPECT_EQ(group.size(), 6u + 14u * word(4));
}

}  // namespace
}  // namespace kestrane
