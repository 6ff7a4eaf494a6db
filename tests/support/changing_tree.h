// A temporary tree that a test changes between a scan and what follows it, with
// moves, links and removed folders, and that is put back as it was at the end, so
// that the fixture can remove what it made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs_ops.h"
#include "temp_tree.h"

namespace kestrane::testing {

class ChangingTree {
public:
    explicit ChangingTree(const std::vector<std::string_view>& entries) {
        for (std::string_view entry : entries) tree.add(entry);
    }
    ~ChangingTree() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }
    ChangingTree(const ChangingTree&) = delete;
    ChangingTree& operator=(const ChangingTree&) = delete;

    NativeString path(std::string_view relative) const { return tree.path(relative); }

    void move(std::string_view from, std::string_view to) {
        const std::filesystem::path a(path(from)), b(path(to));
        std::error_code error;
        std::filesystem::rename(a, b, error);
        ASSERT_FALSE(error) << error.message();
        undo_.push_back([a, b] {
            std::error_code ignored;
            std::filesystem::rename(b, a, ignored);
        });
    }
    // A link at `at` to the folder `target`, as written.
    void link(std::string_view at, const NativeString& target) {
        const std::filesystem::path where(path(at));
        std::error_code error;
        std::filesystem::create_directory_symlink(std::filesystem::path(target), where, error);
        ASSERT_FALSE(error) << error.message();
        undo_.push_back([where] { RemoveFile(where.native()); });
    }
    // Removes an empty folder, made again at the end.
    void removeFolder(std::string_view relative) {
        const std::filesystem::path where(path(relative));
        std::error_code error;
        ASSERT_TRUE(std::filesystem::remove(where, error)) << error.message();
        undo_.push_back([where] {
            std::error_code ignored;
            std::filesystem::create_directory(where, ignored);
        });
    }
    // Runs `undo` at the end, before the moves and links made so far are undone.
    void atEnd(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

    TempTree tree;

private:
    std::vector<std::function<void()>> undo_;
};

}  // namespace kestrane::testing
