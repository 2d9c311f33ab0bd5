// The queue's state machine on its own, in a small world of records and
// pretend children: random sequences of everything a user and the children
// can do, checked against the queue's promises after every step, and a table
// of sequences that once left a batch stalled or locked.
#include "conversion/QueueMachine.h"
#include "records/RecordList.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace orv;

namespace {

// The world around the queue: the records, the children the steps run (each
// may be paused or asked to stop), a preview, the event loop's posted calls,
// and the options of the moment. It does what the window's parts do, and it
// checks at once what must hold whenever the queue asks something of it.
class World : public QueuePorts {
public:
    World() : machine(records, *this) {}

    struct Run {
        bool paused = false;
        bool stopping = false;
    };

    RecordList records;
    QueueMachine machine;
    std::map<int, Run> runs; // the steps' children by record
    bool preview = false;
    bool previewStopping = false;
    std::deque<int> posted;
    Preset preset = Preset::Usable;
    int atOnce = 1;
    bool refuseNext = false; // the next step's record is refused at once
    bool importOpen = false;

    // What the queue told.
    int noPreset = 0, unusable = 0, batchesEnded = 0;
    // Records started in the batch under way, and the faults seen.
    std::multiset<int> startedInBatch;
    std::vector<std::string> faults;
    std::ostringstream history; // the events so far, for a failure's report

    void fault(const std::string& what) { faults.push_back(what); }

    // --- the ports
    int AtOnce() const override { return atOnce; }
    Preset PresetState() const override { return preset; }
    bool OtherRunGoesOn() const override {
        return (preview && !previewStopping) ||
               std::any_of(runs.begin(), runs.end(),
                           [](const auto& r) { return !r.second.stopping; });
    }
    Start StartStep(int index) override {
        const VideoRecord& record = records.At(index);
        if (machine.Paused())
            fault("a step started while paused");
        if (machine.Leaving())
            fault("a step started while leaving");
        if (preset != Preset::Usable)
            fault("a step started without a usable preset");
        if (runs.count(index))
            fault("a record started twice at once");
        if (record.Removed)
            fault("a removed record started");
        if (!machine.Running().empty() &&
            static_cast<int>(machine.Running().size()) >= std::max(1, atOnce))
            fault("more steps than at once allows");
        checkOrder(index);
        if (machine.Target().GoesOn() && startedInBatch.count(index))
            fault("a record converted twice in one batch: " + std::to_string(index));
        startedInBatch.insert(index);
        records.SetBusy(index, true);
        if (refuseNext) {
            refuseNext = false;
            records.SetBusy(index, false);
            records.SetResult(index, false, RunReport::Of(RunReport::Kind::Refused), QString());
            return Start::Ended;
        }
        runs[index] = Run{};
        return Start::Started;
    }
    void InterruptRuns() override {
        for (auto& [index, run] : runs) {
            run.stopping = true;
            run.paused = false; // a stopped child is continued to die
        }
        if (preview)
            previewStopping = true;
    }
    void PauseRuns(bool paused) override {
        for (auto& [index, run] : runs)
            if (!run.stopping) {
                run.paused = paused;
                records.SetPaused(index, paused);
            }
    }
    void PostContinue(int generation) override { posted.push_back(generation); }
    void NoPresetChosen() override { ++noPreset; }
    void PresetUnusable() override { ++unusable; }
    void BatchEnded() override {
        ++batchesEnded;
        startedInBatch.clear();
    }

    // A batch takes the newest record that waits; a record's own button
    // takes that record.
    void checkOrder(int index) {
        const StepTarget& target = machine.Target();
        if (target.kind == StepTarget::Kind::Record && !records.At(target.record).Removed) {
            if (target.record != index)
                fault("a record's own button converted another record");
            return;
        }
        // Else the record asked for went meanwhile: the newest that waits.
        for (int i = records.Count() - 1; i > index; --i) {
            const VideoRecord& r = records.At(i);
            if (!r.Converted && !r.Removed && !runs.count(i))
                fault("a batch passed over a newer waiting record");
        }
    }

    // --- what happens, as the window's parts do it
    void import(int count) {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("v%1.avi").arg(records.Count());
            records.Add({name, QStringLiteral("/videos/") + name, QStringLiteral("1 MB")}, 0);
        }
    }
    // The toolbar's convert button is pressable while no run goes on that a
    // press would stop.
    bool convertEnabled() const { return !OtherRunGoesOn(); }
    bool rowEnabled(int index) const {
        return index < records.Count() && !records.LockedByBatch(index) &&
               !records.At(index).Removed;
    }
    void pressRecord(int index) {
        records.Requeue(index);
        startedInBatch.erase(index); // asked for again
        machine.PressRecord(index);
    }
    void previewPress(int index) {
        (void)index;
        if (OtherRunGoesOn())
            InterruptRuns();
        else if (!preview) {
            preview = true;
            previewStopping = false;
        }
    }
    // A step's child ends: the record is finished as the queue's runner does.
    void childEnds(int index, bool success) {
        const Run run = runs.at(index);
        runs.erase(index);
        if (records.At(index).paused)
            records.SetPaused(index, false);
        records.SetBusy(index, false);
        records.SetResult(index, success && !run.stopping, RunReport(), QString());
        machine.StepEnded(index);
    }
    void deliverPosted() {
        const int generation = posted.front();
        posted.pop_front();
        machine.Continue(generation);
    }
    void leave() {
        machine.Leave();
        InterruptRuns();
        while (!runs.empty())
            childEnds(runs.begin()->first, false);
        preview = false;
    }

    // What must hold after every step.
    void checkInvariants() {
        std::set<int> running(machine.Running().begin(), machine.Running().end());
        std::set<int> children;
        for (const auto& [index, run] : runs)
            children.insert(index);
        if (running != children)
            fault("the queue's steps and the running children differ");
        if (running.size() != machine.Running().size())
            fault("a step counted twice");
        if (!machine.Busy()) {
            for (int i = 0; i < records.Count(); ++i)
                if (records.LockedByBatch(i))
                    fault("a record stays locked while nothing runs or waits");
            if (records.AnyBusy())
                fault("a busy bar runs while nothing runs");
            if (machine.Paused())
                fault("paused while nothing runs or waits");
        }
        if (!machine.Paused())
            for (const auto& [index, run] : runs)
                if (run.paused)
                    fault("a child stays stopped while the queue is not paused");
    }

    // Nobody acts any more but the children, which end well, and a user who
    // resumes a pause and closes the dialog: the batch must end.
    void settle() {
        for (int i = 0; i < 10000; ++i) {
            checkInvariants();
            if (importOpen) {
                importOpen = false;
                machine.ImportDialog(false);
            } else if (machine.Paused()) {
                machine.Resume();
            } else if (!posted.empty()) {
                deliverPosted();
            } else if (!runs.empty()) {
                childEnds(runs.begin()->first, true);
            } else if (preview) {
                preview = false;
            } else if (!machine.Busy()) {
                return;
            } else {
                fault("the batch waits for nothing that can come");
                return;
            }
        }
        fault("the batch never ends");
    }
};

// One random event a user or a child can make, when it can be made.
void randomEvent(World& w, std::mt19937& random) {
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int count = w.records.Count();
    const int record = count > 0 ? pick(count) : -1;
    if (w.importOpen) {
        // A modal dialog: the user only chooses files and closes it; the
        // children and the event loop go on.
        switch (pick(4)) {
        case 0:
            w.history << "choose in dialog; ";
            w.import(1 + pick(2));
            return;
        case 1:
            w.history << "close dialog; ";
            w.importOpen = false;
            w.machine.ImportDialog(false);
            return;
        default:
            break;
        }
        if (!w.posted.empty() && pick(2) == 0) {
            w.history << "posted; ";
            w.deliverPosted();
        } else if (!w.runs.empty()) {
            auto run = w.runs.begin();
            std::advance(run, pick(static_cast<int>(w.runs.size())));
            if (!run->second.paused || run->second.stopping) {
                w.history << "end " << run->first << "; ";
                w.childEnds(run->first, pick(4) != 0);
            }
        }
        return;
    }
    switch (pick(17)) {
    case 0:
        w.history << "import; ";
        w.import(1 + pick(3));
        break;
    case 1:
    case 2:
        if (w.convertEnabled()) {
            w.history << "press; ";
            w.machine.Press();
        }
        break;
    case 3:
        if (record >= 0 && w.rowEnabled(record)) {
            w.history << "press row " << record << "; ";
            w.pressRecord(record);
        }
        break;
    case 4:
        w.history << "abort; ";
        w.machine.Abort();
        break;
    case 5:
        w.history << "ctrl+p; ";
        if (w.machine.Paused())
            w.machine.Resume();
        else
            w.machine.Pause();
        break;
    case 6:
        if (record >= 0 && w.rowEnabled(record)) {
            w.history << "preview " << record << "; ";
            w.previewPress(record);
        }
        break;
    case 7:
        if (record >= 0 && w.rowEnabled(record)) {
            w.history << "remove " << record << "; ";
            w.records.Remove(record);
        }
        break;
    case 8: {
        const int choice = pick(6);
        w.preset = choice == 0   ? QueuePorts::Preset::Placeholder
                   : choice == 1 ? QueuePorts::Preset::Unusable
                                 : QueuePorts::Preset::Usable;
        w.history << "preset " << choice << "; ";
        break;
    }
    case 9:
        w.atOnce = 1 + pick(3);
        w.history << "at once " << w.atOnce << "; ";
        break;
    case 10:
        w.refuseNext = true;
        w.history << "refuse next; ";
        break;
    case 11:
        w.history << "open dialog; ";
        w.importOpen = true;
        w.machine.ImportDialog(true);
        break;
    case 12:
        if (w.preview) {
            w.history << "preview ends; ";
            w.preview = false;
        }
        break;
    case 13:
    case 14:
        if (!w.posted.empty()) {
            w.history << "posted; ";
            w.deliverPosted();
        }
        break;
    default:
        if (!w.runs.empty()) {
            auto run = w.runs.begin();
            std::advance(run, pick(static_cast<int>(w.runs.size())));
            // A paused child does not end by itself; one asked to stop does.
            if (!run->second.paused || run->second.stopping) {
                const bool success = pick(4) != 0;
                w.history << "end " << run->first << (success ? "" : " failed") << "; ";
                w.childEnds(run->first, success);
            }
        }
        break;
    }
}

// After a settled world, two presses of the toolbar with a usable preset
// convert every record left (the first may be the one record an abort
// while idle leaves to it).
void convertTheRest(World& w) {
    w.preset = QueuePorts::Preset::Usable;
    for (int press = 0; press < 2; ++press) {
        w.history << "press; ";
        w.machine.Press();
        w.settle();
    }
    for (int i = 0; i < w.records.Count(); ++i)
        if (!w.records.At(i).Converted)
            w.fault("a record stays unconverted after the batch: " + std::to_string(i));
}

unsigned randomStart() {
    if (const char* given = std::getenv("ORVANTO_QUEUE_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return 20261218u;
}

TEST(QueueMachineModel, EverySequenceEndsWell) {
    const unsigned start = randomStart();
    std::mt19937 random(start);
    constexpr int kSequences = 3000;
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        World w;
        const int length = std::uniform_int_distribution<int>(1, 60)(random);
        for (int e = 0; e < length && w.faults.empty(); ++e) {
            randomEvent(w, random);
            w.checkInvariants();
        }
        if (w.faults.empty()) {
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
                w.history << "leave; ";
                w.leave();
                w.settle();
                if (!w.posted.empty() && w.machine.Busy())
                    w.fault("a step is due after leaving");
            } else {
                w.settle();
                if (w.faults.empty())
                    convertTheRest(w);
            }
        }
        ASSERT_TRUE(w.faults.empty())
            << "random sequences from " << start << " (ORVANTO_QUEUE_SEED=" << start
            << " repeats them), sequence " << sequence << ": " << w.faults.front()
            << "\nevents: " << w.history.str();
    }
    std::cout << "queue model: " << kSequences << " sequences from " << start << "\n";
}

// Known sequences, each of which once ended badly.
struct KnownCase {
    const char* name;
    std::function<void(World&)> run;
    std::function<void(const World&)> expect;
};

void endAll(World& w) {
    while (!w.runs.empty() || !w.posted.empty()) {
        if (!w.posted.empty())
            w.deliverPosted();
        else
            w.childEnds(w.runs.begin()->first, true);
    }
}

int converted(const World& w) {
    int n = 0;
    for (int i = 0; i < w.records.Count(); ++i)
        n += w.records.At(i).Converted ? 1 : 0;
    return n;
}

TEST(QueueMachineModel, KnownSequences) {
    const KnownCase cases[] = {
        {"no usable preset: one error, nothing half-made, then the batch converts all",
         [](World& w) {
             w.import(4);
             w.preset = QueuePorts::Preset::Unusable;
             w.machine.Press();
             EXPECT_EQ(1, w.unusable);
             EXPECT_FALSE(w.machine.Busy());
             w.preset = QueuePorts::Preset::Usable;
             w.machine.Press();
             endAll(w);
         },
         [](const World& w) { EXPECT_EQ(4, converted(w)); }},
        {"placeholder chosen mid-batch, two at once: told once, the rest waits unlocked",
         [](World& w) {
             w.import(4);
             w.atOnce = 2;
             w.machine.Press();
             EXPECT_EQ(2u, w.runs.size());
             w.preset = QueuePorts::Preset::Placeholder;
             endAll(w);
         },
         [](const World& w) {
             EXPECT_EQ(1, w.noPreset);
             EXPECT_EQ(0, w.unusable);
             EXPECT_EQ(2, converted(w));
         }},
        {"placeholder chosen mid-batch, one at a time: the buttons come back",
         [](World& w) {
             w.import(3);
             w.machine.Press();
             w.preset = QueuePorts::Preset::Placeholder;
             endAll(w);
         },
         [](const World& w) {
             EXPECT_EQ(1, w.noPreset);
             EXPECT_EQ(1, converted(w));
         }},
        {"pause, a preview press, then convert: the whole batch converts",
         [](World& w) {
             w.import(3);
             w.machine.Press();
             w.machine.Pause();
             w.import(1);
             w.previewPress(3); // the new record's preview stops the run
             w.childEnds(2, false);
             w.deliverPosted(); // held by the pause
             ASSERT_TRUE(w.convertEnabled());
             w.machine.Press();
             endAll(w);
         },
         [](const World& w) { EXPECT_EQ(4, converted(w)); }},
        {"the last step ends while the import dialog is open: its choice converts",
         [](World& w) {
             w.import(1);
             w.machine.Press();
             w.machine.ImportDialog(true);
             w.childEnds(0, true);
             EXPECT_TRUE(w.machine.Busy());
             w.import(2);
             w.machine.ImportDialog(false);
             endAll(w);
         },
         [](const World& w) {
             EXPECT_EQ(3, converted(w));
             EXPECT_EQ(1, w.batchesEnded);
         }},
        {"the import dialog is cancelled: the batch ends as it would have",
         [](World& w) {
             w.import(1);
             w.machine.Press();
             w.machine.ImportDialog(true);
             w.childEnds(0, true);
             w.machine.ImportDialog(false);
         },
         [](const World& w) { EXPECT_EQ(1, w.batchesEnded); }},
        {"a refused record and a record's own button start no batch",
         [](World& w) {
             w.import(3);
             w.refuseNext = true;
             w.pressRecord(1);
             endAll(w);
         },
         [](const World& w) { EXPECT_EQ(1, converted(w)); }},
        {"abort while idle: the next press converts one record, the one after the rest",
         [](World& w) {
             w.import(3);
             w.machine.Abort();
             w.machine.Press();
             endAll(w);
             EXPECT_EQ(1, converted(w));
             w.machine.Press();
             endAll(w);
         },
         [](const World& w) { EXPECT_EQ(3, converted(w)); }},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.run(w);
        w.checkInvariants();
        c.expect(w);
        EXPECT_FALSE(w.machine.Busy());
        EXPECT_TRUE(w.faults.empty()) << (w.faults.empty() ? "" : w.faults.front());
        for (int i = 0; i < w.records.Count(); ++i)
            EXPECT_FALSE(w.records.LockedByBatch(i)) << "record " << i << " stays locked";
    }
}

} // namespace
