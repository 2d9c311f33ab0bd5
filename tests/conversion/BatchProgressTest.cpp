// How far a batch has got and how it ended, followed from the queue's
// reports as the main window wires them, against a stand-in for the queue.
#include "conversion/BatchProgress.h"
#include "records/RecordList.h"

#include <QObject>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace orv;

namespace {

// Reports what the conversion queue reports, in its order: a record's
// result is on the list before its end is told.
class QueueReports : public QObject {
    Q_OBJECT
public:
    explicit QueueReports(RecordList& records) : m_records(records) {}

    void start(int index) { emit recordStarted(index); }
    void progress(int index, double fraction) { emit recordProgress(index, fraction); }
    // The slot runs inside the emit, so a receiver that looks at the list there already finds this
    // record's result; the other order would show it the state before the end.
    void end(int index, bool success) {
        m_records.SetResult(index, success, RunReport(), QString());
        emit recordEnded(index, success);
    }
    void stepsOver() { emit batchEnded(); }

signals:
    void recordStarted(int index);
    void recordProgress(int index, double fraction);
    void recordEnded(int index, bool success);
    void batchEnded();

private:
    RecordList& m_records;
};

// One step of a case, filled in the order kind, record, fraction: {E::Progress, 1, 0.5} says that
// record 1 is half done. Only Progress uses the fraction.
struct Event {
    enum Kind {
        Request,        // the toolbar's convert button, no step under way
        RequestWhileOn, // the same while a step is under way
        Start,
        Progress,
        Succeed,
        Fail,
        StepsOver,
        Import, // a record more joins the list
        Remove, // the record's row is removed
    } kind;
    // Index in the list; stays -1 for the kinds that concern no single record.
    int record = -1;
    double fraction = 0;
};

// A script of events with what BatchProgress must tell for it. Both lists hold every call in
// order, so a report too many fails a case as much as a missing one.
struct ProgressCase {
    const char* what;
    int records; // waiting at the start
    std::vector<Event> events;
    std::vector<double> shown;              // the progress told, in order
    std::vector<std::pair<int, int>> ended; // each end told: succeeded, failed
};

// A request alone tells no progress: the first value comes with a start. The end is told when the
// steps are over, once for each batch. Without a request, or with one made while a step is under
// way, nothing is told. A later batch counts only records still waiting: with one of two done
// before, its single record goes from 0.0 to 1.0.
TEST(BatchProgress, FollowsTheQueueReports) {
    using E = Event;
    // The progress is the sum of the records' parts over the number of records in the batch. With
    // three records, parts of 0.5 and 0.25 give 0.75 / 3 = 0.25; once the first is done it is 1.25
    // / 3. A failed record counts as a whole part, like a finished one. An import raises the
    // number: one record at 0.5, then finished as one of two, gives 0.5 again. A part of 1.7
    // counts as 1 and one of -0.3 as 0.
    const ProgressCase cases[] = {
        {"one at a time, newest first, each half done then finished",
         2,
         {{E::Request},
          {E::Start, 1},
          {E::Progress, 1, 0.5},
          {E::Succeed, 1},
          {E::Start, 0},
          {E::Progress, 0, 0.5},
          {E::Fail, 0},
          {E::StepsOver}},
         {0.0, 0.25, 0.5, 0.5, 0.75, 1.0},
         {{1, 1}}},
        {"a length the encoder never tells counts when the record ends",
         2,
         {{E::Request},
          {E::Start, 1},
          {E::Succeed, 1},
          {E::Start, 0},
          {E::Succeed, 0},
          {E::StepsOver}},
         {0.0, 0.5, 0.5, 1.0},
         {{2, 0}}},
        {"two at once: both parts count",
         3,
         {{E::Request},
          {E::Start, 2},
          {E::Start, 1},
          {E::Progress, 2, 0.5},
          {E::Progress, 1, 0.25},
          {E::Succeed, 2},
          {E::Start, 0},
          {E::Fail, 1},
          {E::Succeed, 0},
          {E::StepsOver}},
         {0.0, 0.0, 0.5 / 3, 0.25, 1.25 / 3, 1.25 / 3, 2.0 / 3, 1.0},
         {{2, 1}}},
        {"a record imported meanwhile joins the batch",
         1,
         {{E::Request},
          {E::Start, 0},
          {E::Progress, 0, 0.5},
          {E::Import},
          {E::Succeed, 0},
          {E::Start, 1},
          {E::Succeed, 1},
          {E::StepsOver}},
         {0.0, 0.5, 0.5, 0.5, 1.0},
         {{2, 0}}},
        {"a waiting record removed meanwhile leaves the batch",
         2,
         {{E::Request},
          {E::Start, 1},
          {E::Remove, 0},
          {E::Progress, 1, 0.5},
          {E::Succeed, 1},
          {E::StepsOver}},
         {0.0, 0.5, 1.0},
         {{1, 0}}},
        {"parts beyond the ends count as whole or nothing",
         2,
         {{E::Request}, {E::Start, 1}, {E::Progress, 1, 1.7}, {E::Progress, 1, -0.3}},
         {0.0, 0.5, 0.0},
         {}},
        {"an abort: the stopped record failed, those never started are not counted",
         3,
         {{E::Request},
          {E::Start, 2},
          {E::Succeed, 2},
          {E::Start, 1},
          {E::Fail, 1},
          {E::StepsOver}},
         {0.0, 1.0 / 3, 1.0 / 3, 2.0 / 3},
         {{1, 1}}},
        {"a second press during the batch starts nothing new",
         2,
         {{E::Request},
          {E::Start, 1},
          {E::Succeed, 1},
          {E::Request},
          {E::Start, 0},
          {E::Succeed, 0},
          {E::StepsOver}},
         {0.0, 0.5, 0.5, 1.0},
         {{2, 0}}},
        {"pressed while a record's own step runs: not followed",
         2,
         {{E::RequestWhileOn},
          {E::Start, 1},
          {E::Progress, 1, 0.5},
          {E::Succeed, 1},
          {E::StepsOver}},
         {},
         {}},
        {"a record's own button without the toolbar: not followed",
         1,
         {{E::Start, 0}, {E::Succeed, 0}, {E::StepsOver}},
         {},
         {}},
        {"reports of a record the batch did not start are left out",
         2,
         {{E::Request},
          {E::Progress, 0, 0.5},
          {E::Succeed, 0},
          {E::Start, 1},
          {E::Succeed, 1},
          {E::StepsOver}},
         {0.0, 1.0},
         {{1, 0}}},
        {"nothing waiting: the batch ends with nothing",
         0,
         {{E::Request}, {E::StepsOver}},
         {},
         {{0, 0}}},
        {"steps over again after the end: the end is told once",
         1,
         {{E::Request}, {E::Start, 0}, {E::Succeed, 0}, {E::StepsOver}, {E::StepsOver}},
         {0.0, 1.0},
         {{1, 0}}},
        {"the next batch counts from nothing",
         2,
         {{E::Request},
          {E::Start, 1},
          {E::Succeed, 1},
          {E::StepsOver},
          {E::Request},
          {E::Start, 0},
          {E::Fail, 0},
          {E::StepsOver}},
         {0.0, 0.5, 0.0, 1.0},
         {{1, 0}, {0, 1}}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything is made anew for each case, so no count carries over. The list is declared
        // first because queue keeps a reference to it.
        RecordList records;
        // Used for the records at the start and for Import. All carry the same data, so the events
        // tell them apart by index alone.
        auto add = [&] {
            records.Add(TVideoReszletek{QStringLiteral("v.avi"), QStringLiteral("/videos/v.avi"),
                                        QStringLiteral("1 MB")},
                        0);
        };
        for (int i = 0; i < c.records; ++i)
            add();
        BatchProgress batch(records);
        std::vector<double> shown;
        std::vector<std::pair<int, int>> ended;
        batch.progressChanged = [&](double fraction) { shown.push_back(fraction); };
        batch.ended = [&](int succeeded, int failed) { ended.emplace_back(succeeded, failed); };
        QueueReports queue(records);
        // Connected without a receiver object, the lambdas run directly within each emit, so no
        // event loop is needed and the results are up to date after each event. They hold batch by
        // reference; queue is declared later and so destroyed first, which ends the connections
        // while batch still exists.
        QObject::connect(&queue, &QueueReports::recordStarted,
                         [&](int index) { batch.RecordStarted(index); });
        QObject::connect(&queue, &QueueReports::recordProgress, [&](int index, double fraction) {
            batch.RecordProgress(index, fraction);
        });
        QObject::connect(&queue, &QueueReports::recordEnded,
                         [&](int index, bool success) { batch.RecordEnded(index, success); });
        QObject::connect(&queue, &QueueReports::batchEnded, [&] { batch.StepsEnded(); });

        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Request:
            case Event::RequestWhileOn:
                batch.BatchRequested(e.kind == Event::RequestWhileOn);
                break;
            case Event::Start:
                queue.start(e.record);
                break;
            case Event::Progress:
                queue.progress(e.record, e.fraction);
                break;
            case Event::Succeed:
            case Event::Fail:
                queue.end(e.record, e.kind == Event::Succeed);
                break;
            case Event::StepsOver:
                queue.stepsOver();
                break;
            case Event::Import:
                add();
                break;
            case Event::Remove:
                // Later events go on using the old indexes: after record 0 is removed, the case
                // still reports on record 1.
                records.Remove(e.record);
                break;
            }
        }
        // Must hold before the loop below, which reads c.shown at the indexes of shown. On a
        // mismatch the test ends here and the later cases do not run.
        ASSERT_EQ(c.shown.size(), shown.size()) << ::testing::PrintToString(shown);
        // Compared with a tolerance because sums of thirds are not exact in a double.
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(c.shown[i], shown[i], 1e-9) << "report " << i;
        EXPECT_EQ(c.ended, ended);
    }
}

} // namespace

#include "BatchProgressTest.moc"
