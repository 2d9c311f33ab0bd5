/*
 * Runs one conversion as several child encoders side by side, then a joining one. Prepare must
 * succeed before Start, since it makes the work files and builds the children's commands and the
 * join's. Each child's bytes pass through read into its own progress and messages, and its end
 * through childEnded, which starts the join once no child runs and none has failed. The first
 * failure is kept in m_failure and becomes the end the run reports.
 */
#include "conversion/PartedRun.h"

#include "process/ChildJobs.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace orv {

namespace {

ChildCommand command(const QString& program, const QStringList& arguments) {
    // The text stands for the command line when its length is checked.
    return ChildCommand{program, QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + u' ',
                        arguments};
}

} // namespace

PartedRun::PartedRun(ChildJobs& jobs, QString program, QStringList arguments, PartPlan plan,
                     QString outputPath, const QString& extension)
    : m_jobs(jobs), m_program(std::move(program)), m_arguments(std::move(arguments)),
      m_plan(std::move(plan)), m_outputPath(std::move(outputPath)),
      m_container(PartContainer(extension)) {}

// The children were stopped by their owner when the run goes before its
// end; its files go with it.
PartedRun::~PartedRun() {
    // The children are destroyed before QObject's destructor drops the connections, so a late
    // signal would otherwise reach a lambda that refers to a freed Child.
    for (const std::unique_ptr<Child>& child : m_children)
        if (child->job)
            child->job->disconnect(this);
    if (m_join && m_join->job)
        m_join->job->disconnect(this);
}

void PartedRun::DiscardFiles() {
    for (WorkFile& file : m_files)
        file.Discard();
}

bool PartedRun::Prepare() {
    const QString folder = QFileInfo(m_outputPath).path() + QLatin1Char('/');
    if (m_container.isEmpty() || !FolderFitsJoin(folder))
        return false;
    const QString extension = QFileInfo(m_outputPath).suffix();
    // Files of the run's own, named by the program alone, so that the list
    // can name them plainly.
    auto make = [&](const QString& name) -> std::optional<QString> {
        std::optional<WorkFile> file = WorkFile::Create(folder + name);
        if (!file)
            return std::nullopt;
        m_files.push_back(std::move(*file));
        return m_files.back().Path();
    };
    QStringList partNames;
    for (std::size_t i = 0; i < m_plan.parts.size(); ++i) {
        const std::optional<QString> path = make(QStringLiteral("orvanto-part.") + extension);
        if (!path)
            return false;
        partNames << QFileInfo(*path).fileName();
        auto child = std::make_unique<Child>();
        child->command =
            command(m_program, PartArguments(m_arguments, m_plan, i, m_container, *path));
        const VideoPart& part = m_plan.parts[i];
        // The encoder's time also counts the lead, so Fraction subtracts it: 50 lead frames at 25
        // frames a second are 2 seconds.
        child->firstSecond = static_cast<double>(part.lead) / m_plan.frameRate;
        // The last part holds 0 frames, meaning up to the end, so its length comes from the plan:
        // of 3000 frames, a part starting at 1500 has 1500 left, 60 seconds at 25. At least one
        // frame is counted, because Fraction skips a child of zero seconds as the sound.
        const long long frames = part.frames > 0 ? part.frames : m_plan.frames - part.firstFrame;
        child->seconds = static_cast<double>(std::max(frames, 1LL)) / m_plan.frameRate;
        m_children.push_back(std::move(child));
    }
    QString soundPath;
    if (m_plan.withSound) {
        const std::optional<QString> path = make(QStringLiteral("orvanto-sound.") + extension);
        if (!path)
            return false;
        soundPath = *path;
        auto child = std::make_unique<Child>();
        child->command = command(m_program, SoundArguments(m_arguments, m_container, soundPath));
        // The pointer stays good when m_children grows, since the vector moves the owning pointers
        // and not the Child itself.
        m_sound = child.get();
        m_children.push_back(std::move(child));
    }
    const std::optional<QByteArray> list = JoinList(partNames);
    const std::optional<QString> listPath = make(QStringLiteral("orvanto-parts.txt"));
    if (!list || !listPath)
        return false;
    QFile file;
    // The list must be the file made last, as it is reached through m_files.back(). WorkFile keeps
    // its descriptor, so QFile must not close it, and the flush brings a failed write to light
    // here, before the join reads the list.
    if (!file.open(m_files.back().Descriptor(), QIODevice::WriteOnly,
                   QFileDevice::DontCloseHandle) ||
        file.write(*list) != list->size() || !file.flush())
        return false;
    m_join = std::make_unique<Child>();
    m_join->command = command(m_program, JoinArguments(m_plan, *listPath, soundPath, m_outputPath));
    for (const std::unique_ptr<Child>& child : m_children)
        if (!ChildJob::CommandLineFits(child->command))
            return false;
    return ChildJob::CommandLineFits(m_join->command);
}

void PartedRun::Start(bool paused) {
    m_paused = paused;
    // The first child that cannot start ends the loop. Those already running have been told to
    // stop by fail, and the last of them to end reports the failure.
    for (const std::unique_ptr<Child>& child : m_children)
        if (!m_failure && !startChild(*child))
            break;
    // Nothing started: the end still comes from the event loop.
    if (m_failure && std::none_of(m_children.begin(), m_children.end(),
                                  [](const auto& c) { return c->running; }))
        QTimer::singleShot(0, this, [this] { emit ended(*m_failure); });
}

bool PartedRun::startChild(Child& child) {
    RunEnd notStarted;
    child.job = m_jobs.Start(ChildJobs::Purpose::Conversion, child.command, &notStarted);
    if (!child.job) {
        fail(child, notStarted);
        return false;
    }
    child.running = true;
    if (m_paused)
        m_jobs.Pause(child.job);
    connect(child.job, &ChildJob::output, this,
            [this, &child](const QByteArray& chunk) { read(child, chunk); });
    connect(child.job, &ChildJob::ended, this,
            [this, &child](const RunEnd& end) { childEnded(child, end); });
    return true;
}

void PartedRun::read(Child& child, const QByteArray& chunk) {
    const std::optional<QString> shown = child.terminal.Read(chunk);
    if (!shown)
        return;
    const QByteArray text = shown->toUtf8();
    child.progress.feed(text);
    child.messages.feed(text);
    emit output(*shown);
}

std::optional<double> PartedRun::SoundReached() const {
    return m_sound ? m_sound->progress.timeSeconds() : std::nullopt;
}

// Weighs each part by its length. With two parts of 60 seconds, the second with a 2 second lead,
// times of 30 and 32 give 60 of 120, or 0.5. A part that has told no time yet still counts in the
// whole.
std::optional<double> PartedRun::Fraction() const {
    double done = 0, whole = 0;
    bool told = false;
    for (const std::unique_ptr<Child>& child : m_children) {
        if (child->seconds <= 0)
            continue;
        whole += child->seconds;
        if (const std::optional<double> time = child->progress.timeSeconds()) {
            told = true;
            done += std::clamp(*time - child->firstSecond, 0.0, child->seconds);
        }
    }
    if (!told || whole <= 0)
        return std::nullopt;
    return std::clamp(done / whole, 0.0, 1.0);
}

void PartedRun::fail(Child& child, const RunEnd& end) {
    if (m_failure)
        return;
    // Set before the others are stopped: a stopped child comes through here with its own end,
    // which must not replace the first one.
    m_failure = end;
    m_messages = child.messages;
    // The run has failed: the other children are of no use any more.
    for (const std::unique_ptr<Child>& other : m_children)
        if (other->running && other->job)
            other->job->Stop();
}

void PartedRun::childEnded(Child& child, const RunEnd& end) {
    child.running = false;
    // Finished before fail, which copies the messages as they stand.
    child.messages.finish();
    if (!(end.kind == RunEnd::Kind::Exited && end.code == 0))
        fail(child, end);
    // Even a failed run waits until no child is running before it reports its end.
    if (std::any_of(m_children.begin(), m_children.end(), [](const auto& c) { return c->running; }))
        return;
    if (m_failure) {
        emit ended(*m_failure);
        return;
    }
    join();
}

void PartedRun::join() {
    RunEnd notStarted;
    m_join->job = m_jobs.Start(ChildJobs::Purpose::Conversion, m_join->command, &notStarted);
    if (!m_join->job) {
        m_failure = notStarted;
        // Reported from the event loop, so that the end does not come from inside the last child's
        // own ended signal.
        QTimer::singleShot(0, this, [this] { emit ended(*m_failure); });
        return;
    }
    // SetPaused only notes the state, so a join started during a pause has to be paused here.
    if (m_paused)
        m_jobs.Pause(m_join->job);
    // The join is not among m_children, so its progress leaves Fraction where the parts brought
    // it.
    connect(m_join->job, &ChildJob::output, this,
            [this](const QByteArray& chunk) { read(*m_join, chunk); });
    connect(m_join->job, &ChildJob::ended, this, [this](const RunEnd& end) {
        m_join->messages.finish();
        const bool joined = end.kind == RunEnd::Kind::Exited && end.code == 0;
        m_messages = joined && m_sound ? m_sound->messages : m_join->messages;
        emit ended(end);
    });
}

} // namespace orv
