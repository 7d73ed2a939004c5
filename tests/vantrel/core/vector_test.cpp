/*
 * Exercises GVector's storage policy, editing calls and index assertions. Most elements are
 * pointers into one static array, so a helper can turn a vector back into a list of small integers
 * and a test can compare whole sequences. Capacity moves in multiples of a step, and the tables
 * pin down when a block grows, shrinks or is released. Index violations surface as thrown
 * Tovask::AssertionFailure objects, whose condition text and file are compared.
 */
#include "vantrel/vGVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Vantrel::GVector;

namespace {

// Only the addresses matter: an element is identified by its position here, and the ints are not
// read. Indices passed to item must stay below 64.
int slots[64];

int* item(int i) {
    return &slots[i];
}

// Numbering restarts at item(0) on each call, whatever the vector already holds.
void fill(GVector<int*>& v, int n) {
    for (int i = 0; i < n; ++i) v.append(item(i));
}

std::vector<int> contents(const GVector<int*>& v) {
    std::vector<int> out;
    // Subtracting the array's start turns each pointer back into the index that item was given.
    for (int* p : v) out.push_back(static_cast<int>(p - slots));
    return out;
}

// Runs `body`, which must fail an assertion of the array, and returns the failure.
Tovask::AssertionFailure expectAssertion(const std::function<void()>& body) {
    try {
        body();
    } catch (const Tovask::AssertionFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no assertion";
    // Reached only when nothing was thrown. The test is already marked failed, and the empty
    // strings let the caller's comparisons run without a null pointer.
    return Tovask::AssertionFailure("", 0, "");
}

}  // namespace

TEST(GVectorStorage, GrowsInSteps) {
    GVector<int*> v;
    EXPECT_EQ(v.step(), 16);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.data(), nullptr);
    v.append(item(0));
    EXPECT_EQ(v.capacity(), 16);
    // One element is already there, so these 15 land at indices 1 to 15. That is why index 15
    // holds item(14) below.
    fill(v, 15);
    EXPECT_EQ(v.count(), 16);
    EXPECT_EQ(v.capacity(), 16);
    v.append(item(16));
    EXPECT_EQ(v.count(), 17);
    EXPECT_EQ(v.capacity(), 32);
    // The elements survived the reallocation.
    EXPECT_EQ(v.at(0), item(0));
    EXPECT_EQ(v.at(15), item(14));
    EXPECT_EQ(v.at(16), item(16));
}

// The rows follow one rule: the block shrinks when the count is more than one step below the
// capacity, and then to the count rounded up to whole steps. With 20 elements and step 16 the
// capacity is 32, so 16 keeps it (32 - 16 = 16) while 15 cuts it to 16. Going from 16 to 0 is
// exactly one step and keeps the block; going from 20 to 0 frees it.
TEST(GVectorStorage, ShrinksOnlyAFullStepBelowCapacity) {
    struct Case {
        int from, to, step, wantCapacity;
    } cases[] = {
        {20, 17, 16, 32}, {20, 16, 16, 32}, {20, 15, 16, 16}, {16, 0, 16, 16}, {20, 0, 16, 0},
        {40, 33, 16, 48}, {40, 32, 16, 48}, {40, 31, 16, 32}, {40, 5, 16, 16}, {7, 3, 4, 4},
        {9, 4, 4, 4},     {9, 3, 4, 4},     {3, 0, 4, 4},     {1, 0, 1, 1},    {2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " step " << c.step);
        GVector<int*> v(0, c.step);
        fill(v, c.from);
        v.setCount(c.to);
        EXPECT_EQ(v.count(), c.to);
        EXPECT_EQ(v.capacity(), c.wantCapacity);
        EXPECT_EQ(v.data() == nullptr, c.wantCapacity == 0);
        // What is left is still the first elements.
        for (int i = 0; i < c.to; ++i) EXPECT_EQ(v.at(i), item(i));
    }
}

// The same shrink rule applies to an empty vector: an initial capacity up to one step stays, a
// larger one goes. A step of zero or less becomes 16, and a negative initial capacity allocates
// nothing.
TEST(GVectorStorage, ConstructorCapacityAndStep) {
    struct Case {
        int initial, step, wantStep, wantCapacity;
    } cases[] = {
        {40, 16, 16, 0},  // more than one step: released again at once
        {0, 0, 16, 0},   {-5, -3, 16, 0}, {10, 16, 16, 10}, {16, 16, 16, 16},
        {17, 16, 16, 0}, {8, 4, 4, 0},    {4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GVector(" << c.initial << ", " << c.step << ")");
        GVector<int*> v(c.initial, c.step);
        EXPECT_EQ(v.count(), 0);
        EXPECT_EQ(v.step(), c.wantStep);
        EXPECT_EQ(v.capacity(), c.wantCapacity);
        EXPECT_EQ(v.data() == nullptr, c.wantCapacity == 0);
        // A kept block that is not a whole step still grows correctly.
        fill(v, 20);
        EXPECT_EQ(v.count(), 20);
        EXPECT_GE(v.capacity(), 20);
        EXPECT_EQ(v.at(19), item(19));
    }
}

TEST(GVectorEdit, InsertRemoveAndPop) {
    GVector<int*> v;
    fill(v, 5);
    EXPECT_TRUE(v.insert(0, item(10)));
    EXPECT_TRUE(v.insert(3, item(11)));
    EXPECT_TRUE(v.insert(v.count(), item(12)));  // appends
    EXPECT_EQ(contents(v), (std::vector<int>{10, 0, 1, 11, 2, 3, 4, 12}));
    EXPECT_FALSE(v.insert(v.count() + 1, item(13)));
    EXPECT_FALSE(v.insert(-1, item(13)));
    EXPECT_EQ(v.count(), 8);

    EXPECT_FALSE(v.removeAt(v.count()));
    EXPECT_FALSE(v.removeAt(-1));
    EXPECT_TRUE(v.removeAt(0));
    // The argument is an index. After removeAt(0) the order is 0, 1, 11, 2, 3, 4, 12, so index 2
    // takes out 11.
    EXPECT_TRUE(v.remove(2));
    EXPECT_TRUE(v.removeAt(v.count() - 1));
    EXPECT_EQ(contents(v), (std::vector<int>{0, 1, 2, 3, 4}));

    EXPECT_EQ(v.back(), item(4));
    EXPECT_EQ(v.popBack(), item(4));
    EXPECT_EQ(v.count(), 4);
    EXPECT_EQ(v.indexOf(item(2)), 2);
    // The second argument is where the search starts; the match at index 2 lies before it.
    EXPECT_EQ(v.indexOf(item(2), 3), -1);
    EXPECT_EQ(v.indexOf(item(40)), -1);
    // append returns the index of the new element, which equals the count before the call.
    EXPECT_EQ(v.append(item(7)), 4);
}

TEST(GVectorEdit, InsertAcrossAStepBoundaryKeepsOrder) {
    GVector<int*> v(0, 4);
    fill(v, 4);
    EXPECT_TRUE(v.insert(1, item(9)));
    EXPECT_EQ(v.capacity(), 8);
    EXPECT_EQ(contents(v), (std::vector<int>{0, 9, 1, 2, 3}));
    EXPECT_TRUE(v.removeAt(1));
    EXPECT_EQ(v.capacity(), 8);  // 4 is within the last step
    // The count falls to 3, more than one step below 8, so the capacity drops to 4.
    EXPECT_TRUE(v.removeAt(3));
    EXPECT_EQ(v.capacity(), 4);
    EXPECT_EQ(contents(v), (std::vector<int>{0, 1, 2}));
}

TEST(GVectorEdit, IndexingPastTheEndAppends) {
    GVector<int*> v;
    // On an empty vector, operator[] raises the count to index + 1. The slots skipped over are not
    // checked here, so do not rely on their contents.
    v[5] = item(5);
    EXPECT_EQ(v.count(), 6);
    EXPECT_EQ(v.at(5), item(5));
    v[0] = item(1);
    EXPECT_EQ(v.count(), 6);
    v.atGrow(6) = item(6);
    EXPECT_EQ(v.count(), 7);
    EXPECT_EQ(v.back(), item(6));
}

TEST(GVectorEdit, MoveTransfersTheBlock) {
    GVector<int*> a;
    fill(a, 3);
    GVector<int*> b(std::move(a));
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(contents(b), (std::vector<int>{0, 1, 2}));
    GVector<int*> c;
    // The target holds 20 elements before the assignment, which shows that move assignment
    // replaces old contents and does not add to them.
    fill(c, 20);
    c = std::move(b);
    EXPECT_EQ(contents(c), (std::vector<int>{0, 1, 2}));
}

TEST(GVectorAssert, IndexViolationsNameTheCondition) {
    GVector<int*> v;
    fill(v, 3);
    // Selects the const overload of at, which has to make the same check.
    const GVector<int*>& cv = v;
    GVector<int*> empty;
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* condition;
    } cases[] = {
        {"at(-1)", [&] { v.at(-1); }, "n >= 0"},
        {"at(count)", [&] { v.at(3); }, "n < count"},
        {"const at(count)", [&] { cv.at(3); }, "n < count"},
        {"[-1]", [&] { v[-1]; }, "n >= 0"},
        {"back() on empty", [&] { empty.back(); }, "count != 0"},
        {"popBack() on empty", [&] { empty.popBack(); }, "count != 0"},
        {"setCount(-1)", [&] { v.setCount(-1); }, "n >= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tovask::AssertionFailure failure = expectAssertion(c.body);
        EXPECT_STREQ(failure.condition, c.condition);
        EXPECT_STREQ(failure.message, "Assertion failed");
        ASSERT_NE(failure.file, nullptr);
        EXPECT_NE(std::strstr(failure.file, "vGVector.h"), nullptr) << failure.file;
        EXPECT_GT(failure.line, 0);
    }
    // Nothing changed.
    EXPECT_EQ(contents(v), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(empty.count(), 0);
}

TEST(GVectorAssert, CaughtAsTheBaseException) {
    GVector<int*> v;
    EXPECT_THROW(v.at(0), Tovask::Exception);
}

namespace {

struct Pair {
    short a;
    int b;
};

}  // namespace

TEST(GVectorStorage, HoldsAnyTriviallyCopyableElement) {
    GVector<Pair> v(0, 2);
    for (int i = 0; i < 5; ++i) v.append(Pair{static_cast<short>(i), i * 10});
    // Five elements in steps of 2 already give capacity 6, so this insert shifts the tail without
    // growing. The order becomes 0, 1, -1, 2, 3, 4, which puts 4 at index 5.
    v.insert(2, Pair{-1, -10});
    EXPECT_EQ(v.count(), 6);
    EXPECT_EQ(v.capacity(), 6);
    EXPECT_EQ(v.at(2).b, -10);
    EXPECT_EQ(v.at(5).a, 4);
    static_assert(!std::is_copy_constructible_v<GVector<int*>>);
}
