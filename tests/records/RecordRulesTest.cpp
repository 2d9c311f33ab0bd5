// The record list's rules without a window: where a new row goes on screen,
// which record the next conversion step takes, the marks the list keeps over
// all its records, and the template rebuild.
#include "conversion/StepTarget.h"
#include "platform/QtPrinters.h"
#include "records/RecordList.h"
#include "videolist/RowLayout.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

using namespace orv;

namespace {

TVideoReszletek details(const QString& name) {
    return TVideoReszletek{name, QStringLiteral("/videos/") + name, QStringLiteral("1 MB")};
}

// Add a record as the import does: where the rule puts it for the list
// scrolled to visibleTop.
void add(RecordList& list, const QString& name, int visibleTop) {
    // The insert index is worked out before Add runs, so it comes from the rows as they were
    // without the new record.
    list.Add(details(name), ScreenInsertIndex(list, visibleTop));
}

// Remove the record of that file, as its row's remove button does.
void remove(RecordList& list, const QString& name) {
    // Takes the first record with that name, so a test that removes by name needs names that
    // differ. A removed record stays in the list and keeps its index; only its row stops taking
    // room.
    for (int index = 0; index < list.Count(); ++index)
        if (list.At(index).details.FileName == name) {
            list.Remove(index);
            return;
        }
    // FAIL ends this helper only, not the test that called it, which goes on with the failure
    // noted.
    FAIL() << "no record of " << name.toStdString();
}

// The file names from the top of the screen down. ScreenOrder gives list indexes, removed records
// among them, so a removed name still shows up in the result.
QStringList screen(const RecordList& list) {
    QStringList names;
    for (int index : list.ScreenOrder())
        names << list.At(index).details.FileName;
    return names;
}

// B goes above A on screen but gets list index 1: where a row is placed does not change the index
// of any record.
TEST(RecordList, ListOrderIsTheOrderOfAdding) {
    RecordList list;
    add(list, "A", 0);
    add(list, "B", 0);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(QStringLiteral("B"), list.At(1).details.FileName);
    EXPECT_EQ(QStringLiteral("/videos/A"), list.At(0).SourcePath);
    EXPECT_FALSE(list.At(0).Converted);
    EXPECT_TRUE(list.At(0).CommandTemplate.isEmpty());
}

// One change to the list. visibleTop counts for Add alone; a Remove step ignores it.
struct Step {
    enum Kind { Add, Remove } kind;
    const char* name;
    int visibleTop;
};

struct PlacementCase {
    const char* what;
    std::vector<Step> steps;
    QStringList screenTopDown;
};

// A shown row is 91 high and a removed one 0. The new row goes in front of the first row whose top
// is at or below the visible top. With R4 to R0 at 0, 91, 182, 273 and 364, a visible top of 100
// passes R4 and R3 and puts X above R2, while exactly 91 puts it above R3. With R4 removed, R3
// moves to 0 and R2 to 91, so the same 91 puts X above R2.
TEST(RecordList, NewRowsGoAboveTheRowsFromTheVisibleTopDown) {
    const std::vector<Step> fiveRows = {{Step::Add, "R0", 0},
                                        {Step::Add, "R1", 0},
                                        {Step::Add, "R2", 0},
                                        {Step::Add, "R3", 0},
                                        {Step::Add, "R4", 0}};
    // Works on a copy of fiveRows, so the steps of one case do not pile up in the next.
    auto with = [&](std::vector<Step> more) {
        std::vector<Step> steps = fiveRows;
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const PlacementCase cases[] = {
        {"unscrolled: newest on top",
         {{Step::Add, "A", 0}, {Step::Add, "B", 0}, {Step::Add, "C", 0}},
         {"C", "B", "A"}},
        {"scrolled by two rows: several files, newest at the visible top",
         with({{Step::Add, "X1", 182}, {Step::Add, "X2", 182}, {Step::Add, "X3", 182}}),
         {"R4", "R3", "X3", "X2", "X1", "R2", "R1", "R0"}},
        {"visible top inside a row: below the rows whose top is above it",
         with({{Step::Add, "X", 100}}),
         {"R4", "R3", "X", "R2", "R1", "R0"}},
        {"visible top exactly on a row's top edge: above that row",
         with({{Step::Add, "X", 91}}),
         {"R4", "X", "R3", "R2", "R1", "R0"}},
        {"scrolled past every row: at the bottom",
         with({{Step::Add, "X", 1000}}),
         {"R4", "R3", "R2", "R1", "R0", "X"}},
        {"a removed row takes no room",
         with({{Step::Remove, "R4", 0}, {Step::Add, "X", 91}}),
         {"R4", "R3", "X", "R2", "R1", "R0"}},
        {"a removed row at the top: the new row goes first",
         with({{Step::Remove, "R4", 0}, {Step::Add, "X", 0}}),
         {"X", "R4", "R3", "R2", "R1", "R0"}},
        {"removed rows above the visible top move the rows below up",
         with({{Step::Remove, "R4", 0}, {Step::Remove, "R3", 0}, {Step::Add, "X", 91}}),
         {"R4", "R3", "R2", "X", "R1", "R0"}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList list;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Add)
                add(list, QString::fromUtf8(step.name), step.visibleTop);
            else
                remove(list, QString::fromUtf8(step.name));
        }
        // Removed names are expected here too, at the place they had, which also pins where a new
        // row lands beside a removed one.
        EXPECT_EQ(c.screenTopDown, screen(list));
    }
}

// The tops come in screen order, one for each record, removed or not. D is at 0 and C at 91; C has
// no height, so B is at 91 as well, and A follows at 182.
TEST(RecordList, RowTopsStackWithoutGapsAndSkipRemovedRows) {
    RecordList list;
    for (const char* name : {"A", "B", "C", "D"})
        add(list, QString::fromUtf8(name), 0); // screen: D C B A
    remove(list, QStringLiteral("C"));
    EXPECT_EQ((std::vector<int>{0, 91, 91, 182}), RowTops(list));
}

// Which rows reach into a part of the list, and where each shown row is.
TEST(RecordList, ShownRowsBetweenTwoEdgesOfTheList) {
    // With D (record 3) removed, the shown rows are E from 0, C from 91, B from 182 and A from
    // 273, ending at 364. Each expected pair is the record's list index and its place among the
    // shown rows. The bottom edge is exclusive: 91 gives E alone, 92 adds C. From 100 to 200
    // reaches into C, which ends at 182, and B, which starts there.
    RecordList list;
    for (const char* name : {"A", "B", "C", "D", "E"})
        add(list, QString::fromUtf8(name), 0); // screen: E D C B A = records 4 3 2 1 0
    remove(list, QStringLiteral("D"));
    const struct {
        const char* what;
        int top, bottom;
        std::vector<ShownRow> rows;
    } cases[] = {
        {"the whole list", 0, 1000, {{4, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {"nothing", 0, 0, {}},
        {"the first row only", 0, 91, {{4, 0}}},
        {"one pixel into the second row", 0, 92, {{4, 0}, {2, 1}}},
        {"from inside a row", 100, 200, {{2, 1}, {1, 2}}},
        {"above the list", -300, 1, {{4, 0}}},
        {"below the list", 364, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ShownRow> rows;
        // The return value is the number of shown rows in the whole list, so it is 4 even where
        // the asked part holds none.
        EXPECT_EQ(4, ShownRowsBetween(list, c.top, c.bottom, &rows));
        EXPECT_EQ(c.rows, rows);
    }
    EXPECT_EQ(0, ShownPlace(list, 4));
    // Record 3 is the removed one and has no place; the records under it close up, so record 2 is
    // at place 1.
    EXPECT_EQ(-1, ShownPlace(list, 3));
    EXPECT_EQ(1, ShownPlace(list, 2));
    EXPECT_EQ(3, ShownPlace(list, 0));
}

struct RecordState {
    bool converted;
    bool removed;
};

// In asked, -1 stands for a step that names no record; in expected, it means there is nothing to
// convert.
struct NextCase {
    const char* what;
    std::vector<RecordState> records; // list order
    StepTarget::Kind target;
    int asked; // for one record's step: the record whose button was pressed
    int expected;
};

// A batch step, or one after an abort, looks for the highest list index that is neither converted
// nor removed: waiting, done, waiting, done gives 2. A step for one record takes that record even
// when converted, and falls back to the same search only if it was removed: asked for 1 in
// waiting, removed, it gives 0.
TEST(RecordList, TheNextStepTakesTheRecordAskedForOrTheLastWaitingOne) {
    const RecordState waiting{false, false}, done{true, false}, removed{true, true};
    using Kind = StepTarget::Kind;
    const NextCase cases[] = {
        {"empty list", {}, Kind::Batch, -1, -1},
        {"none converted: the one added last", {waiting, waiting, waiting}, Kind::Batch, -1, 2},
        {"the last one done: the one before it", {waiting, waiting, done}, Kind::Batch, -1, 1},
        {"waiting ones before and after a done one",
         {waiting, done, waiting, done},
         Kind::Batch,
         -1,
         2},
        {"every record done", {done, done}, Kind::Batch, -1, -1},
        {"removed ones are skipped", {waiting, removed}, Kind::Batch, -1, 0},
        {"only removed ones", {removed, removed}, Kind::Batch, -1, -1},
        {"a removed record that is not marked converted is still skipped",
         {waiting, {false, true}},
         Kind::Batch,
         -1,
         0},
        {"one record: that one, not the newest waiting one",
         {waiting, waiting},
         Kind::Record,
         0,
         0},
        {"one record: taken even when converted", {waiting, done, waiting}, Kind::Record, 1, 1},
        // Taken out of the list after its button was pressed: never converted.
        {"one record removed meanwhile: the newest waiting one",
         {waiting, removed},
         Kind::Record,
         1,
         0},
        {"one record: taken when nothing else waits", {done, done}, Kind::Record, 0, 0},
        {"after an abort: the newest waiting one", {waiting, waiting, done}, Kind::Stopped, -1, 1},
        {"after an abort, nothing waiting", {done}, Kind::Stopped, -1, -1},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList list;
        for (const RecordState& state : c.records) {
            // Every row goes to the top of the screen under the same name, since the choice
            // depends on list order alone.
            const int index = list.Add(details(QStringLiteral("v")), 0);
            if (state.removed)
                list.Remove(index);
            else if (state.converted)
                list.SetResult(index, true, RunReport(), QString());
        }
        // Only OneRecord is given the asked index; the other two kinds carry none.
        const StepTarget target = c.target == Kind::Record    ? StepTarget::OneRecord(c.asked)
                                  : c.target == Kind::Stopped ? StepTarget::Stop()
                                                              : StepTarget::WholeBatch();
        EXPECT_EQ(c.expected, target.RecordIn(list));
    }
}

TEST(RecordList, WaitingRecordsAndTheTemplateOfEveryRecord) {
    RecordList list;
    EXPECT_FALSE(AnyWaiting(list));
    add(list, QStringLiteral("A"), 0);
    add(list, QStringLiteral("B"), 0);
    remove(list, QStringLiteral("A"));
    EXPECT_TRUE(AnyWaiting(list));
    // B is still record 1 although A was removed before it.
    list.SetResult(1, true, RunReport(), QString());
    EXPECT_FALSE(AnyWaiting(list));

    // The template goes to every record, and here one is removed and the other converted. The
    // placeholders are stored as they are, not filled in.
    list.SetCommandTemplates(QStringLiteral("-i <input_file> <output_file>"));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(QStringLiteral("-i <input_file> <output_file>"), list.At(i).CommandTemplate);
}

// The list keeps what waits as records change: after any sequence of adds,
// conversions, removals and requeues, the next record and whether any waits
// are what a scan of every record finds.
TEST(RecordList, WaitingRecordsFollowEveryChange) {
    RecordList list;
    // The plain answer to compare with: it walks down from the end, so the first hit is the last
    // waiting record, and -1 means none.
    auto lastWaitingByScan = [&] {
        for (int i = list.Count() - 1; i >= 0; --i)
            if (!list.At(i).Converted && !list.At(i).Removed)
                return i;
        return -1;
    };
    // A fixed seed makes every run take the same steps, so a step number from a failure can be
    // reached again.
    std::mt19937 random(17);
    for (int step = 0; step < 2000; ++step) {
        const int count = list.Count();
        // An empty list has no record to pick and a remainder by 0 is undefined, so pick stays 0
        // and the switch below is made to add.
        const int pick = count > 0 ? static_cast<int>(random() % static_cast<unsigned>(count)) : 0;
        switch (count == 0 ? 0 : random() % 5) {
        case 0:
            list.Add(details(QStringLiteral("v")), 0);
            break;
        case 1: // the batch's step: the last waiting record
            // Indexes 0, 3, 6 and so on get a false result, the rest true, so both kinds of result
            // occur. When nothing waits, the step changes nothing and the checks still run.
            if (const int next = NextRecordToConvert(list, -1); next >= 0)
                list.SetResult(next, next % 3 != 0, RunReport(), QString());
            break;
        // From here on pick can be any record, also one already converted or removed, so changes
        // that repeat or cross each other are covered.
        case 2:
            list.SetResult(pick, true, RunReport(), QString());
            break;
        case 3:
            list.Remove(pick);
            break;
        case 4:
            list.Requeue(pick);
            break;
        }
        // Checked after each step and fatal, so the run stops at the first change that breaks the
        // match.
        ASSERT_EQ(lastWaitingByScan(), NextRecordToConvert(list, -1)) << "step " << step;
        bool anyNotConverted = false;
        // This scan looks at Converted alone, while the one for the next record also looks at
        // Removed.
        for (int i = 0; i < list.Count(); ++i)
            anyNotConverted = anyNotConverted || !list.At(i).Converted;
        ASSERT_EQ(anyNotConverted, AnyWaiting(list)) << "step " << step;
    }
}

TEST(RecordList, BusyAndButtonMarksTellOnlyWhatChanged) {
    RecordList list;
    std::vector<std::pair<int, RecordChange>> told;
    // The lambda runs within the call that emits, so told is up to date as soon as a list method
    // returns.
    QObject::connect(&list, &RecordList::changed,
                     [&](int index, RecordChange what) { told.emplace_back(index, what); });
    add(list, QStringLiteral("A"), 0);
    add(list, QStringLiteral("B"), 0);

    // Busy: a record set busy twice is one busy record.
    list.SetBusy(0, true);
    // If this second mark were counted again, the single clear below would leave the list busy.
    list.SetBusy(0, true);
    EXPECT_TRUE(list.AnyBusy());
    list.SetBusy(0, false);
    EXPECT_FALSE(list.AnyBusy());
    list.SetBusy(1, true);
    // Index -1 names no single record: it clears the mark that record 1 holds.
    list.SetBusy(-1, false);
    EXPECT_FALSE(list.AnyBusy());
    // Clearing a record that is already free must change nothing; a count taken below zero would
    // no longer read as "none busy".
    list.SetBusy(1, false);
    EXPECT_FALSE(list.AnyBusy());

    // The lock: it tells once; locking a locked list tells nothing, but a
    // record added meanwhile is free until the batch locks again.
    told.clear();
    list.SetLocked(true);
    list.SetLocked(true);
    EXPECT_EQ(1u, told.size());
    EXPECT_TRUE(list.LockedByBatch(0));
    EXPECT_TRUE(list.LockedByBatch(1));
    add(list, QStringLiteral("C"), 0);
    EXPECT_FALSE(list.LockedByBatch(2));
    // Drops what adding C told, so only the next two lock changes are compared.
    told.clear();
    // The list is already locked, but C is free, so this call does change something and tells
    // once.
    list.SetLocked(true);
    EXPECT_TRUE(list.LockedByBatch(2));
    list.SetLocked(false);
    // One entry for the lock that took in C and one for the unlock. Both carry index -1, as the
    // lock is told for the list and not record by record.
    const std::vector<std::pair<int, RecordChange>> expected = {{-1, RecordChange::Locked},
                                                                {-1, RecordChange::Locked}};
    EXPECT_EQ(expected, told);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.LockedByBatch(i));
}

} // namespace
