// Which row of the list's pool shows which record: rows in view keep their
// records, free rows are taken the longest unused first, a pinned record's
// row is never taken, and the pool stays as small as the view and the spares.
#include "videolist/RowSlots.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace orv;

namespace {

std::vector<int> range(int first, int count) {
    std::vector<int> records;
    for (int i = 0; i < count; ++i)
        records.push_back(first + i);
    return records;
}

// Every record has at most one row and every row at most one record.
void expectOneToOne(const RowSlots& pool, const std::vector<int>& records,
                    const std::vector<int>& rows) {
    ASSERT_EQ(records.size(), rows.size());
    std::set<int> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(seen.insert(rows[i]).second) << "row " << rows[i] << " twice";
        EXPECT_EQ(records[i], pool.RecordOf(rows[i]));
        EXPECT_EQ(rows[i], pool.SlotOf(records[i]));
        EXPECT_TRUE(pool.InView(rows[i]));
    }
}

TEST(RowSlots, RowsInViewKeepTheirRecordsAsTheListScrolls) {
    RowSlots pool(2);
    const std::vector<int> first = pool.Place(range(0, 5));
    expectOneToOne(pool, range(0, 5), first);
    EXPECT_EQ(5, pool.Count());

    // One row further: the four that stay keep their rows; the new record
    // gets a new row while the pool has room for the spares.
    const std::vector<int> next = pool.Place(range(1, 5));
    expectOneToOne(pool, range(1, 5), next);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first[static_cast<std::size_t>(i + 1)], next[static_cast<std::size_t>(i)]);
    EXPECT_EQ(6, pool.Count());
    EXPECT_FALSE(pool.InView(first[0]));
    EXPECT_EQ(0, pool.RecordOf(first[0])); // out of view, still its record's

    // Far away: the pool never grows past the view and the spares.
    for (int top = 10; top < 1000; top += 3) {
        const std::vector<int> rows = pool.Place(range(top, 5));
        expectOneToOne(pool, range(top, 5), rows);
        EXPECT_LE(pool.Count(), 5 + 2);
    }
    EXPECT_EQ(-1, pool.SlotOf(0));
}

TEST(RowSlots, TheRowUnusedLongestIsTakenFirst) {
    RowSlots pool(1);
    pool.Place({0, 1});
    pool.Place({2, 3}); // a new row for 2 (the spare), then the longest unused
    EXPECT_EQ(3, pool.Count());
    // Records 0 and 1 left the view together; 0's row went to 3, 1 keeps its.
    EXPECT_EQ(-1, pool.SlotOf(0));
    EXPECT_NE(-1, pool.SlotOf(1));

    // A record asked for outside a placing takes the free row and becomes
    // the most recently used; it is the last one given away.
    const int taken = pool.Take(7);
    EXPECT_EQ(-1, pool.SlotOf(1));
    EXPECT_FALSE(pool.InView(taken));
    EXPECT_EQ(taken, pool.Take(7)); // asked again: the same row
    pool.Place({2, 3});
    EXPECT_EQ(taken, pool.SlotOf(7));
}

TEST(RowSlots, APinnedRecordKeepsItsRowOutOfView) {
    RowSlots pool(0);
    const std::vector<int> first = pool.Place({0, 1, 2});
    pool.Pin(1);
    for (int top = 3; top < 60; top += 3)
        pool.Place(range(top, 3));
    EXPECT_EQ(first[1], pool.SlotOf(1));
    EXPECT_EQ(4, pool.Count()); // the view and the pinned row
    // Unpinned, its row goes to the next record that needs one.
    pool.Pin(-1);
    pool.Place(range(100, 3));
    EXPECT_EQ(-1, pool.SlotOf(1));
    EXPECT_EQ(4, pool.Count());
    // Back in view while pinned: the pinned record's own row.
    pool.Pin(100);
    const int own = pool.SlotOf(100);
    pool.Place({99, 100, 101});
    EXPECT_EQ(own, pool.SlotOf(100));
}

} // namespace
