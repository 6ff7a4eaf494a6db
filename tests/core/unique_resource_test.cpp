// The owner of a handle closes each handle exactly once, and never one it handed
// over: checked with a handle type whose closes are counted.
#include "unique_resource.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrane {
namespace {

// Handles are small numbers; -1 is none. close() fails for the handle named in
// `failing`, as a system call can.
struct CountedTraits {
    using Handle = int;
    // Static, so every Owner in a test adds to the same counts, and they can still be read once
    // the owners are gone.
    static inline std::map<int, int> closes;
    // -2 is neither a valid handle nor the -1 that means none, so with this value no close of a
    // real handle fails.
    static inline int failing = -2;
    static int invalid() { return -1; }
    static bool isValid(int handle) { return handle >= 0; }
    // Counts first and decides the result afterwards, so a close that fails is still counted as an
    // attempt.
    static bool close(int handle) {
        ++closes[handle];
        return handle != failing;
    }
};

using Owner = UniqueResource<CountedTraits>;

class UniqueResourceTest : public ::testing::Test {
protected:
    // The counts and the failing handle are static and would carry over from one test to the next;
    // each test relies on starting with an empty map.
    void SetUp() override {
        CountedTraits::closes.clear();
        CountedTraits::failing = -2;
    }
    // Looking up a handle never closed gives 0, but operator[] also inserts that entry. A check
    // that the map is empty must therefore come before any call of this.
    static int closes(int handle) { return CountedTraits::closes[handle]; }
};

TEST_F(UniqueResourceTest, ClosesWhatItHoldsOnceWhenItGoes) {
    { const Owner none; }
    EXPECT_TRUE(CountedTraits::closes.empty()) << "nothing held, nothing closed";
    {
        // The inner block ends the owner's life before the count is read, so the one close comes
        // from the destructor.
        const Owner owner(3);
        EXPECT_TRUE(owner.valid());
        EXPECT_TRUE(static_cast<bool>(owner));
        EXPECT_EQ(owner.get(), 3);
    }
    EXPECT_EQ(closes(3), 1);
}

TEST_F(UniqueResourceTest, MovingHandsTheHandleOnWithoutClosingIt) {
    {
        Owner first(4);
        Owner second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), 4);
        EXPECT_EQ(closes(4), 0);

        Owner third(5);
        third = std::move(second);  // 5 is closed, 4 moves on
        EXPECT_EQ(closes(5), 1);
        EXPECT_EQ(closes(4), 0);
        EXPECT_FALSE(second.valid());
        EXPECT_EQ(third.get(), 4);

        // `same` is `third` under another name, so the next line is a self-move. An assignment
        // that closed its own handle before taking the other's would lose 4 here.
        Owner& same = third;
        third = std::move(same);
        EXPECT_EQ(third.get(), 4) << "a move onto itself keeps the handle";
        EXPECT_EQ(closes(4), 0);
    }
    // Three owners end at the brace above, but only `third` still holds a handle, so 4 is closed
    // once; 5 was closed earlier by the assignment and stays at 1.
    EXPECT_EQ(closes(4), 1);
    EXPECT_EQ(closes(5), 1);
}

TEST_F(UniqueResourceTest, ReleasedHandleIsTheCallersToClose) {
    {
        Owner owner(6);
        EXPECT_EQ(owner.release(), 6);
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_EQ(closes(6), 0);
}

TEST_F(UniqueResourceTest, ResetClosesTheOldHandleAndKeepsTheNew) {
    {
        Owner owner(7);
        // The result of reset() tells whether closing the old handle, 7, succeeded; 8 is only
        // taken over and gets its first close at the next reset().
        EXPECT_TRUE(owner.reset(8));
        EXPECT_EQ(closes(7), 1);
        EXPECT_EQ(owner.get(), 8);
        EXPECT_TRUE(owner.reset());
        EXPECT_EQ(closes(8), 1);
        EXPECT_FALSE(owner.valid());
        EXPECT_TRUE(owner.reset()) << "nothing to close is no failure";
    }
    EXPECT_EQ(closes(7), 1);
    EXPECT_EQ(closes(8), 1);
}

TEST_F(UniqueResourceTest, ResetReportsAFailedClose) {
    // Set before the reset, so that close(9) returns false. The attempt is counted all the same,
    // which is why the count below is 1.
    CountedTraits::failing = 9;
    Owner owner(9);
    EXPECT_FALSE(owner.reset());
    EXPECT_FALSE(owner.valid()) << "a handle that failed to close is not closed again";
    EXPECT_EQ(closes(9), 1);
}

}  // namespace
}  // namespace kestrane
