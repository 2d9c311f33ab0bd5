// A conversion in parts as one run, driven by random sequences of what can
// happen to it (a part, the sound or the join ends well or fails, the queue
// pauses and resumes, a press interrupts every run) with stand-in encoders
// that end when the test says. After every step: it reports one end, only
// once every child has ended; a failure stops the other children and starts
// no join; nothing stays stopped unless paused. After every sequence: its
// files are gone.
#include "conversion/PartedRun.h"
#include "conversion/PartPlan.h"
#include "platform/WorkFile.h"
#include "process/ChildJobs.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <signal.h>
#include <unistd.h>

using namespace orv;

namespace {

// The stand-in encoder: it says what it is ("part", "sound" or "join") in
// run-PID, waits for end-PID, and exits with the code written there.
const char* kScript = "#!/bin/sh\n"
                      "d=\"$(dirname \"$0\")\"\n"
                      "case \" $* \" in\n"
                      "  *\" concat \"*) kind=join ;;\n"
                      "  *\" -vn \"*) kind=sound ;;\n"
                      "  *) kind=part ;;\n"
                      "esac\n"
                      "echo $kind > \"$d/run-$$.new\" && mv \"$d/run-$$.new\" \"$d/run-$$\"\n"
                      "while [ ! -e \"$d/end-$$\" ]; do sleep 0.02; done\n"
                      "code=$(cat \"$d/end-$$\")\n"
                      "[ \"$code\" = 0 ] || echo \"Error: the $kind broke\" >&2\n"
                      "exit \"$code\"\n";

struct Child {
    QString kind;
    int told = -1; // the exit code it was told; -1: none yet
};

// Holds one run, the jobs its children belong to, and what the test has told those children. Each
// event method changes the run or its children; settled() then has to turn true before
// invariants() is asked, because between the two states a child may still be starting or ending.
class World {
public:
    World(const QString& folder, int parts, bool sound) : m_folder(folder) {
        const QString encoder = folder + QStringLiteral("/ffmpeg");
        QFile f(encoder);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(kScript) > 0);
        // Closed before the run starts: Linux refuses to execute a file that is still open for
        // writing, and buffered text might not be on disk yet.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList arguments{"-y",      "-i",    folder + "/in.mp4",
                                    "-vcodec", "wmv2",  "-b",
                                    "800k",    "-r",    "12.5",
                                    "-acodec", "wmav2", "-ab",
                                    "128k",    "-ar",   "44100",
                                    "-ac",     "2",     folder + "/out.wmv"};
        MediaInfo media;
        media.durationSeconds = 90;
        MediaStream video;
        video.type = MediaStream::Type::Video;
        media.streams.push_back(video);
        if (sound) {
            // Only the type tells this stream from the video one. With it the plan needs one more
            // encoder, which runs with -vn and so announces itself as "sound".
            MediaStream audio;
            audio.type = MediaStream::Type::Audio;
            media.streams.push_back(audio);
        }
        std::optional<PartPlan> plan = PlanParts(arguments, "wmv", media, parts);
        EXPECT_TRUE(plan);
        // The join is not counted: 3 parts with sound give 4 encoders, and a join seen with fewer
        // than 4 of them known is a failure.
        m_expected = static_cast<std::size_t>(parts) + (sound ? 1 : 0);
        m_run = std::make_unique<PartedRun>(m_jobs, encoder, arguments, *plan,
                                            folder + "/.out.orvanto-abcdef.wmv", "wmv");
        // Connected before Prepare and Start so that an early end is not missed. It counts the
        // ends instead of setting a flag, which is how a second report becomes visible.
        QObject::connect(m_run.get(), &PartedRun::ended, [this](const RunEnd& end) {
            ++m_ends;
            m_end = end;
        });
        EXPECT_TRUE(m_run->Prepare());
        m_run->Start(false);
    }

    // The children of this process that live (not yet reaped or ended).
    static std::vector<pid_t> liveChildren() {
        std::vector<pid_t> found;
        const QByteArray self = QByteArray::number(getpid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            const QByteArray stat = testsupport::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
            // The command name stands in brackets and may itself hold blanks or brackets, so the
            // fields are counted from the last closing one.
            const qsizetype close = stat.lastIndexOf(')');
            if (close < 0)
                continue;
            // Skips the bracket and the blank after it. From "812 (sh) S 700 ..." this leaves "S"
            // as field 0, the state, and "700" as field 1, the parent.
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            // Z is a process that has exited but is not yet reaped, X one that is dead: both count
            // as ended here.
            if (fields.size() > 1 && fields[1] == self && fields[0] != "Z" && fields[0] != "X")
                found.push_back(pid);
        }
        return found;
    }

    // The stand-ins that said what they are, by process id.
    void readAnnounced() {
        for (const QString& name : QDir(m_folder).entryList({"run-*"}, QDir::Files)) {
            const pid_t pid = name.mid(4).toInt();
            // The script writes run-PID.new and renames it, so a name without .new has its whole
            // text. The .new names match the filter too and must be passed over, or a half-written
            // kind could be stored for good.
            if (m_children.count(pid) == 0 && !name.endsWith(QLatin1String(".new")))
                m_children[pid].kind =
                    QString::fromUtf8(testsupport::readAll(m_folder + '/' + name)).trimmed();
        }
    }

    // Nothing more happens until the test does something.
    bool settled() {
        // Polled until it turns true. Announcements are read first, so a child that appears
        // between the two readings is live but unknown, which gives false and another try.
        readAnnounced();
        const std::vector<pid_t> live = liveChildren();
        for (const pid_t pid : live) {
            const char state = testsupport::processState(pid);
            const auto it = m_children.find(pid);
            // Paused, it says nothing until resumed; a shell whose own child
            // was stopped before it started waits uninterruptibly meanwhile.
            if (state == 'T' || (m_paused && state == 'D'))
                continue;
            if (it == m_children.end() || it->second.told >= 0)
                return false; // not yet announced, or told to end and not yet ended
        }
        // A failure, or a press that interrupts, ends every child and then
        // the run, paused or not.
        bool failed = m_interrupted;
        for (const auto& [pid, child] : m_children)
            failed = failed ||
                     (child.told > 0 && std::find(live.begin(), live.end(), pid) == live.end());
        // Once the run has ended or must end, a live child or a missing report means waiting on.
        // If the run never ends after a failure, the wait times out and the sequence fails there.
        if (m_ends > 0 || failed)
            return m_ends > 0 && live.empty();
        // Nothing lives and nothing is paused: the end must come.
        return !live.empty() || m_paused;
    }

    // Judges a settled world only. While a failed run is still stopping its other children, the
    // checks below would report faults that are merely unfinished work.
    testing::AssertionResult invariants() {
        if (m_ends > 1)
            return testing::AssertionFailure() << "the run ended " << m_ends << " times";
        const std::vector<pid_t> live = liveChildren();
        if (m_ends == 1 && !live.empty())
            return testing::AssertionFailure() << "the run ended while a child lives";
        // Gathered over every child ever announced, ended ones included. encodersDone stays true
        // only while each part and the sound have been told 0; joinTold stays -1 when no join was
        // seen.
        bool failed = m_interrupted, joined = false, encodersDone = true;
        std::size_t encoders = 0;
        int joinTold = -1;
        for (const auto& [pid, child] : m_children) {
            if (child.kind == QLatin1String("join")) {
                joined = true;
                joinTold = child.told;
                continue;
            }
            ++encoders;
            // A failure counts once the child that failed has ended.
            failed = failed ||
                     (child.told > 0 && std::find(live.begin(), live.end(), pid) == live.end());
            encodersDone = encodersDone && child.told == 0;
        }
        // An interrupt forbids a join only if none had announced itself by then; a join already
        // running when the press came is allowed.
        if (joined && (!encodersDone || encoders != m_expected || m_interruptedBeforeJoin))
            return testing::AssertionFailure() << "the join started without every part whole";
        if (failed && !joined) {
            for (const pid_t pid : live)
                if (m_children.count(pid) && m_children[pid].kind != QLatin1String("join"))
                    return testing::AssertionFailure() << "a " << m_children[pid].kind.toStdString()
                                                       << " lives on after a failure";
        }
        // State T is a process stopped by a signal. One left so after a resume would never read
        // its end file, and the run would hang.
        if (!m_paused)
            for (const pid_t pid : live)
                if (testsupport::processState(pid) == 'T')
                    return testing::AssertionFailure() << "a child stays stopped";
        if (m_ends == 1) {
            const bool success = m_end.kind == RunEnd::Kind::Exited && m_end.code == 0;
            // Success has to match both ways. Parts told 0 and a join told 1 must not report
            // success, and a join told 0 without an interrupt must not report failure.
            if (success != (joinTold == 0 && !m_interrupted))
                return testing::AssertionFailure() << "the end says success " << success;
        }
        return testing::AssertionSuccess();
    }

    // The events.
    void tell(std::mt19937& random, int code) {
        // Picks one live, announced child that has no exit code yet. While paused none qualifies,
        // since a stopped shell could not act on its end file; the call then changes nothing.
        std::vector<pid_t> waiting;
        for (const pid_t pid : liveChildren())
            if (m_children.count(pid) && m_children[pid].told < 0 && !m_paused)
                waiting.push_back(pid);
        if (waiting.empty())
            return;
        const pid_t pid = waiting[random() % waiting.size()];
        // settled() reads this as a promise: from here on it stays false until the process has
        // gone, unless that process is stopped.
        m_children[pid].told = code;
        testsupport::writeAll(m_folder + QStringLiteral("/end-%1").arg(pid),
                              QByteArray::number(code));
    }
    void pause(bool paused) {
        // A resume while running, or a second pause, is drawn often by the random sequence and
        // must not reach the jobs or the run.
        if (paused == m_paused)
            return;
        m_paused = paused;
        if (paused)
            m_jobs.PauseAll();
        else
            m_jobs.ResumeAll();
        // The children are stopped or continued through the jobs, while the run learns of the
        // pause only by this call; both are needed to keep them in step.
        m_run->SetPaused(paused);
    }
    void interrupt() {
        // When the jobs report nothing to interrupt, m_interrupted must stay false, or settled()
        // would wait for an end that no press has caused.
        if (!m_jobs.Interrupts())
            return;
        m_interrupted = true;
        // Brings the map up to date first, so that a join which has already announced itself is
        // not mistaken for one started after the press.
        readAnnounced();
        m_interruptedBeforeJoin =
            std::none_of(m_children.begin(), m_children.end(),
                         [](const auto& c) { return c.second.kind == QLatin1String("join"); });
        m_jobs.Interrupt();
    }

    // Gives each live child as pid:state:kind/told, with "?" for one not yet announced, for
    // example " live: 812:S:part/-1 ends 0". A time-out report ends with this text.
    std::string Describe() {
        QString text = QStringLiteral(" live:");
        for (const pid_t pid : liveChildren()) {
            const auto it = m_children.find(pid);
            text += QStringLiteral(" %1:%2:%3")
                        .arg(pid)
                        .arg(QLatin1Char(testsupport::processState(pid)))
                        .arg(it == m_children.end()
                                 ? QStringLiteral("?")
                                 : it->second.kind + u'/' + QString::number(it->second.told));
        }
        text += QStringLiteral(" ends %1").arg(m_ends);
        if (m_paused)
            text += QStringLiteral(" paused");
        return text.toStdString();
    }
    int Ends() const { return m_ends; }
    bool Paused() const { return m_paused; }
    // Destroys the run while the folder still exists, so its leftovers can be looked for. pause()
    // uses m_run and must not be called afterwards.
    void Finish() { m_run.reset(); }

private:
    QString m_folder;
    // Declared before m_run, which is built on it: members are destroyed in reverse order, so the
    // jobs outlive the run.
    ChildJobs m_jobs;
    std::unique_ptr<PartedRun> m_run;
    std::map<pid_t, Child> m_children;
    std::size_t m_expected = 0;
    int m_ends = 0;
    // Holds a real result only once m_ends is above 0.
    RunEnd m_end;
    bool m_paused = false;
    bool m_interrupted = false;
    bool m_interruptedBeforeJoin = false;
};

// The output handed to the run begins with a dot, so without QDir::Hidden a leftover of that name
// would not be listed and the check would pass wrongly.
QStringList workFiles(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (IsWorkFileName(name))
            found << name;
    return found;
}

TEST(PartedRun, EverySequenceEndsOnceWithEveryChildEndedAndNoFileLeft) {
    const char* fromEnvironment = std::getenv("ORVANTO_PARTS_SEED");
    const unsigned start = fromEnvironment
                               ? static_cast<unsigned>(std::strtoul(fromEnvironment, nullptr, 10))
                               : 20261218u;
    // Sequence n is seeded with start + n and draws from its own generator. The number in a
    // failure message, given as ORVANTO_PARTS_SEED, therefore replays that sequence alone.
    const int sequences = fromEnvironment ? 1 : 40;
    std::printf("parted runs from %u (ORVANTO_PARTS_SEED=N repeats one)\n", start);
    for (int n = 0; n < sequences; ++n) {
        const unsigned number = start + static_cast<unsigned>(n);
        std::mt19937 random(number);
        // Declared before the world, so the folder is removed only after the world and its run are
        // gone.
        QTemporaryDir dir;
        const int parts = 2 + static_cast<int>(random() % 2);
        const bool sound = random() % 4 != 0;
        World world(dir.path(), parts, sound);
        std::string events;
        const auto check = [&](const char* event) {
            // Noted before the wait, so a report of a world that never settles includes the event
            // that caused it.
            events += event;
            events += ' ';
            if (!testsupport::waitFor([&] { return world.settled(); }, 20000))
                return testing::AssertionFailure()
                       << "never settled after " << events << world.Describe();
            testing::AssertionResult held = world.invariants();
            if (!held)
                return held << " (sequence " << number << ": " << parts << " parts, "
                            << (sound ? "with" : "no") << " sound: " << events << ")";
            return held;
        };
        ASSERT_TRUE(check("start"));
        for (int step = 0; step < 14 && world.Ends() == 0; ++step) {
            // Out of ten draws, one fails a child, one pauses and one resumes. Draw 3 interrupts
            // one time in three and otherwise falls through, so about two in three steps end a
            // child well.
            switch (random() % 10) {
            case 0:
                world.tell(random, 1);
                ASSERT_TRUE(check("fail"));
                break;
            case 1:
                world.pause(true);
                ASSERT_TRUE(check("pause"));
                break;
            case 2:
                world.pause(false);
                ASSERT_TRUE(check("resume"));
                break;
            case 3:
                if (random() % 3 == 0) {
                    world.interrupt();
                    ASSERT_TRUE(check("interrupt"));
                    break;
                }
                [[fallthrough]];
            default:
                world.tell(random, 0);
                ASSERT_TRUE(check("end"));
            }
        }
        // Whatever is left ends well: the run ends, once.
        world.pause(false);
        // Must come before the loop below, because tell() finds nobody to end while the world is
        // paused.
        ASSERT_TRUE(check("resume"));
        // Three parts with sound make four encoders, so one round of four can end them all. The
        // check then waits for the join, and the next round ends it; the remaining rounds are
        // spare.
        for (int i = 0; i < 10 && world.Ends() == 0; ++i) {
            for (int k = 0; k < 4; ++k)
                world.tell(random, 0);
            ASSERT_TRUE(check("end-all"));
        }
        EXPECT_EQ(1, world.Ends()) << "sequence " << number << ": " << events;
        world.Finish();
        EXPECT_EQ(QStringList(), workFiles(dir.path())) << "sequence " << number;
    }
}

} // namespace
