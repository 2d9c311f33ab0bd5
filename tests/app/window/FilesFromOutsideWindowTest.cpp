// Files that reach the main window from outside its import dialog: the
// command line, a later start of the program, and a drop on the list.
#include "WindowFixture.h"
#include "app/ProgramInstance.h"
#include "desktop/SingleInstance.h"
#include "platform/QtPrinters.h"
#include "videolist/CommandLineFiles.h"
#include "videolist/widgets/ListImport.h"

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace orv;

namespace {

// The sources of the records, in list order.
QStringList sources(TFrmkonverter_f& w) {
    // Paths are listed once per record, so a file imported twice shows up twice, and comparing the
    // result checks order and duplicates together.
    QStringList paths;
    for (int i = 0; i < w.VideoRecords().Count(); ++i)
        paths << w.VideoRecords().At(i).SourcePath;
    return paths;
}

class FromOutside : public WindowFixture {
protected:
    // A window with a preset chosen, so that an import rebuilds templates.
    TFrmkonverter_f& openWithPreset() {
        // The ini has to be written before open(), because the new window takes its preset from
        // it.
        writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n");
        return open();
    }
};

TEST_F(FromOutside, CommandLineFilesAreImportedAsTheDialogsChoice) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    makeFile("notes.txt");
    // These names cover the awkward cases: a file of zero bytes, one in a subfolder, and two that
    // look like command line options.
    const QString a = makeFile("a.avi"), zero = makeFile("zero.avi", 0), b = makeFile("sub/b.mp4"),
                  dash = makeFile("-h.avi"), dashes = makeFile("--version.mkv");
    const QString fifo = dir.filePath("fifo.avi");
    // A named pipe with a video's extension: opening one for reading normally blocks until a
    // writer appears, so it must be turned away by its file type and not by its name.
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    QStringList many, manyPaths;
    // The arguments are relative names while the expected sources are full paths, so this case
    // checks both the resolving and the order over a long list.
    for (int i = 0; i < 1500; ++i) {
        many << QString("m%1.avi").arg(i);
        manyPaths << makeFile(many.last());
    }
    struct Case {
        const char* what;
        QStringList arguments;
        QStringList imported;
        QStringList named; // the files the message names, with their reasons
    };
    const QString notFound = QStringLiteral(u": nem található"),
                  notMedia = QStringLiteral(u": nem videó- vagy hangfájl"),
                  notFile = QStringLiteral(u": nem közönséges fájl");
    // Duplicates are kept: "a.avi" and its full path give two records. Paths are resolved against
    // the working folder and cleaned, so "sub/../a.avi" becomes the path of a.avi. Names with a
    // leading dash are imported as files, and of the two "--" arguments one is reported as a
    // missing file.
    const Case cases[] = {
        {"missing named",
         {"a.avi", "missing.avi", a},
         {a, a},
         {dir.filePath("missing.avi") + notFound}},
        {"empty name named, empty file taken",
         {"", "zero.avi"},
         {zero},
         {QStringLiteral(u"(üres név): üres név")}},
        {"relative to the working folder", {"sub/b.mp4", "./a.avi", "sub/../a.avi"}, {b, a, a}, {}},
        {"leading dash is a file",
         {"-h.avi", "--", "--version.mkv", "--"},
         {dash, dashes},
         {dir.filePath("--") + notFound}},
        {"not a video nor sound",
         {"notes.txt", "a.avi"},
         {a},
         {dir.filePath("notes.txt") + notMedia}},
        {"folder and named pipe named",
         {dir.path(), "sub", "fifo.avi", "a.avi"},
         {a},
         {dir.path() + notFile, dir.filePath("sub") + notFile, fifo + notFile}},
        {"nothing accepted", {"missing.avi"}, {}, {dir.filePath("missing.avi") + notFound}},
        {"many files, in order", many, manyPaths, {}},
    };
    for (const Case& c : cases) {
        auto& w = openWithPreset();
        // The recorded boxes belong to the fixture and outlive a window, so those of the previous
        // case are dropped before the next import.
        boxes.clear();
        w.ImportFiles(CommandLineFiles(c.arguments, dir.path()));
        // A file the probe may still take is named once it has answered.
        if (!c.named.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return !boxes.empty(); }, 30000)) << c.what;
        }
        // Cases without refused files get here without waiting, so their records must be in the
        // list when ImportFiles returns. The whole list is compared, which also requires each case
        // to start with an empty one.
        EXPECT_EQ(sources(w), c.imported) << c.what;
        for (int i = 0; i < w.VideoRecords().Count(); ++i)
            EXPECT_FALSE(w.VideoRecords().At(i).CommandTemplate.isEmpty()) << c.what;
        if (c.named.isEmpty()) {
            EXPECT_TRUE(boxes.empty()) << c.what;
            continue;
        }
        // front() needs an element, so this is an ASSERT. All refused files of one import share a
        // single box.
        ASSERT_EQ(1u, boxes.size()) << c.what;
        // The text is a heading followed by one line for each refused file, in argument order. For
        // the folder and pipe case that makes four lines: the heading, the folder, "sub" and the
        // pipe; a.avi is not mentioned.
        EXPECT_EQ(QStringList{QStringLiteral(u"Ezek a fájlok nem kerültek a listába:")} + c.named,
                  boxes.front().text.split(u'\n'))
            << c.what;
    }
}

// The program's side of the hand-over, with a later start played by the
// helper program.
class HandOverToWindow : public FromOutside {
protected:
    void SetUp() override {
        FromOutside::SetUp();
        // Helper processes inherit this variable, so both sides of the hand-over see the same
        // runtime folder, and it is the test's own instead of the user's session folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override {
        // Helpers still running are ended before the base class takes down what they may be using,
        // and before their QProcess objects are destroyed.
        for (auto& peer : peers) {
            peer->kill();
            peer->waitForFinished(10000);
        }
        FromOutside::TearDown();
        qunsetenv("XDG_RUNTIME_DIR");
    }
    // A later start with these files; true when it handed them over and ended.
    bool laterStart(const QStringList& files) {
        // Held by pointer because a QProcess cannot be copied or moved; the raw pointer taken next
        // stays valid when the vector grows.
        peers.push_back(std::make_unique<QProcess>());
        QProcess* peer = peers.back().get();
        // The helper gets the same ini path that the test gives to ProgramInstance, then the
        // files.
        peer->start(ORVANTO_INSTANCEPEER_PATH, QStringList{iniPath()} + files);
        QByteArray out;
        waitFor([&] {
            out += peer->readAllStandardOutput();
            return peer->state() == QProcess::NotRunning;
        });
        // Output may still arrive between the last read in the loop and the end of the process, so
        // the rest is collected here before the exact comparison.
        out += peer->readAllStandardOutput();
        return out == "handed-over\n" && peer->exitCode() == 0;
    }
    std::vector<std::unique_ptr<QProcess>> peers;
};

TEST_F(HandOverToWindow, LaterStartsHandTheirFilesToTheWindow) {
    const QString a = makeFile("a.avi"), b = makeFile("b.avi"), c = makeFile("c.avi");
    auto& w = openWithPreset();
    ProgramInstance instance(iniPath());
    // False means there was no running program to hand the file to, which makes this instance the
    // one that later starts find.
    ASSERT_FALSE(instance.HandOver({a}));

    // A start before the window serves is kept for it, after the command line.
    ASSERT_TRUE(laterStart({b, dir.filePath("missing.avi")}));
    w.show();
    // The files of this start go in first, then those kept from the earlier hand-over: a, then b.
    // The missing file gets no record, so the count to wait for is 2.
    instance.Serve(w, {a});
    ASSERT_TRUE(waitFor([&] { return w.VideoRecords().Count() == 2; }, 30000));
    EXPECT_EQ(sources(w), QStringList({a, b}));
    EXPECT_FALSE(recordFrames(w)[1]->Record().CommandTemplate.isEmpty());

    // With files: imported, and the window comes forward.
    w.showMinimized();
    // a.avi is already in the list and is still added again, taking the count from 2 to 4.
    ASSERT_TRUE(laterStart({c, a}));
    ASSERT_TRUE(waitFor([&] { return w.VideoRecords().Count() == 4; }, 30000));
    EXPECT_EQ(sources(w), QStringList({a, b, c, a}));
    EXPECT_TRUE(waitFor([&] { return !w.isMinimized() && w.isActiveWindow(); }, 30000));

    // Without files: only forward, nothing imported, no template rebuilt.
    w.VideoRecords().SetCommandTemplates(QStringLiteral("kept"));
    w.showMinimized();
    ASSERT_TRUE(laterStart({}));
    EXPECT_TRUE(waitFor([&] { return !w.isMinimized() && w.isActiveWindow(); }, 30000));
    EXPECT_EQ(4, w.VideoRecords().Count());
    EXPECT_EQ(QStringLiteral("kept"), recordFrames(w)[0]->Record().CommandTemplate);
    // The one file not taken is named, once.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_TRUE(boxes.front().text.endsWith(dir.filePath("missing.avi") +
                                            QStringLiteral(u": nem található")))
        << boxes.front().text.toStdString();
}

// A drag over the target, then a drop on it: whether the drop was taken,
// and as what.
struct DropResult {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
// Sends the three events straight to the widget. In a real drag the drop follows only if the
// target accepted the drag; here it is sent regardless, so a target that refuses the drag has to
// refuse the drop as well. sendEvent returns after the event is handled, which is why the stack
// events can be read right away.
DropResult dragAndDrop(QWidget* target, const QMimeData& data,
                       Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    EXPECT_EQ(enter.isAccepted(), dropped.isAccepted());
    return {dropped.isAccepted(), dropped.dropAction()};
}

std::unique_ptr<QMimeData> urls(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    // A path containing "://" is kept as a web address; anything else becomes a file URL.
    for (const QString& p : paths)
        list << (p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
    data->setUrls(list);
    return data;
}

using Drop = FromOutside;

TEST_F(Drop, FilesAndFoldersAreImportedOtherDataIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/nested"));
    const QString a = makeFile("a.avi"), b = makeFile("b.mkv");
    // The pair tests sorting and matching without regard to case: a plain byte order would put
    // "B.MP4" before "a.avi", but a.avi is expected first. The video in the nested folder is not
    // expected at all, since only the folder's own level is read.
    const QString f1 = makeFile("folder/B.MP4"), f2 = makeFile("folder/a.avi");
    makeFile("folder/notes.txt");
    makeFile("folder/nested/deep.avi");
    ASSERT_TRUE(QDir(dir.path()).mkpath("plain"));
    makeFile("plain/notes.txt");
    const QString notes = makeFile("notes.txt");

    auto text = std::make_unique<QMimeData>();
    text->setText(a);
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions;
        QStringList imported; // nothing: the drop is refused
    };
    Case cases[] = {
        {"files in their order", urls({b, a}), Qt::CopyAction | Qt::MoveAction, {b, a}},
        {"a folder: its videos by name", urls({dir.filePath("folder")}), Qt::CopyAction, {f2, f1}},
        {"a text file alone", urls({notes}), Qt::CopyAction, {}},
        {"a text file beside a video", urls({notes, a}), Qt::CopyAction, {a}},
        {"a folder without videos", urls({dir.filePath("plain")}), Qt::CopyAction, {}},
        {"local and remote mixed", urls({"https://example.org/x.avi", a}), Qt::CopyAction, {a}},
        {"text", std::move(text), Qt::CopyAction, {}},
        {"a web address", urls({"https://example.org/x.avi"}), Qt::CopyAction, {}},
        {"files offered only to move", urls({a}), Qt::MoveAction, {}},
    };
    for (Case& c : cases) {
        auto& w = openWithPreset();
        // Both the scroll area and its viewport must take drops. They share one window, so the
        // second drop adds to the records of the first, and only those from `before` on are
        // compared: for {b, a} the second round starts at 2.
        for (QWidget* target :
             {static_cast<QWidget*>(control<QScrollArea>(w, "ScrollBox1")->viewport()),
              static_cast<QWidget*>(control<QScrollArea>(w, "ScrollBox1"))}) {
            const int before = w.VideoRecords().Count();
            const DropResult result = dragAndDrop(target, *c.data, c.actions);
            EXPECT_EQ(result.accepted, !c.imported.isEmpty()) << c.what;
            if (result.accepted) {
                // After a move the source of a drag may delete the original files, so an accepted
                // drop has to report a copy.
                EXPECT_EQ(result.action, Qt::CopyAction) << c.what << ": never a move";
            }
            EXPECT_EQ(sources(w).mid(before), c.imported) << c.what;
        }
        for (int i = 0; i < w.VideoRecords().Count(); ++i)
            EXPECT_FALSE(w.VideoRecords().At(i).CommandTemplate.isEmpty()) << c.what;
        // Unlike files from the command line, dropped items that are not taken are passed over
        // without a message.
        EXPECT_TRUE(boxes.empty()) << c.what;
    }

    // A folder without videos brings no rows and rebuilds nothing.
    auto& w = openWithPreset();
    w.ImportFiles({a});
    w.VideoRecords().SetCommandTemplates(QStringLiteral("kept"));
    // The temporary data lives until the end of the full expression, which is long enough because
    // the events are handled within the call.
    dragAndDrop(control<QScrollArea>(w, "ScrollBox1")->viewport(), *urls({dir.filePath("plain")}));
    dragAndDrop(control<QScrollArea>(w, "ScrollBox1")->viewport(), *urls({dir.filePath("folder")}),
                Qt::MoveAction);
    // The second drop does hold videos, but it is offered only as a move and is therefore refused,
    // so the one imported record remains.
    EXPECT_EQ(1, w.VideoRecords().Count());
    EXPECT_EQ(QStringLiteral("kept"), recordFrames(w)[0]->Record().CommandTemplate);
}

using DropDuringConversion = FakeToolsFixture;

TEST_F(DropDuringConversion, DroppedFilesJoinTheBatch) {
    // The encoder makes `started` once it runs and waits until it is gone.
    const QString started = dir.filePath("started");
    script("--touch " + started + " --wait-gone " + started);
    openWith({"A.avi"});
    const QString late = makeFile("late.avi");
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(late)});
    QStringList converting; // which record converts, one entry a start
    QTimer watcher;
    watcher.setInterval(5);
    // Runs from the event loop while waitFor waits below. Each time the encoder's file appears, it
    // notes the busy record, and on the first start it also drops the late file in the middle of
    // the conversion.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!QFile::exists(started))
            return;
        for (auto* r : recordFrames(*window))
            if (r->Record().busy)
                converting << r->Record().SourcePath;
        // True on the first start only; by the second one the list has two entries, so the file is
        // dropped once.
        if (converting.size() == 1) {
            EXPECT_TRUE(dragAndDrop(control<QScrollArea>(*window, "ScrollBox1")->viewport(), *data)
                            .accepted);
            ASSERT_EQ(2, window->VideoRecords().Count());
            recordFrames(*window)[1]->EnsureUi();
            // The record waiting its turn can still be started by hand, while the one converting
            // cannot.
            EXPECT_TRUE(recordFrames(*window)[1]->Control<QPushButton>("BtKonvertal")->isEnabled());
            EXPECT_FALSE(
                recordFrames(*window)[0]->Control<QPushButton>("BtKonvertal")->isEnabled());
        }
        // Removed last: the encoder waits for this, so the first conversion cannot end while the
        // drop is being checked. It also keeps the next tick from noting the same start twice.
        QFile::remove(started);
    });
    watcher.start();
    control<QToolButton>(*window, "Konvertal")->click();
    ASSERT_TRUE(waitFor(
        [&] { return allConverted() && control<QToolButton>(*window, "Konvertal")->isEnabled(); }));
    // Two entries mean exactly two starts: the dropped file was converted after A.avi in the same
    // batch, without another click.
    EXPECT_EQ(converting, QStringList({dir.filePath("A.avi"), late}));
}

} // namespace

// The message that names the files from outside not taken: one line a
// file, at most a screenful, then how many more.
TEST(RefusedFiles, OneMessageAtMostAScreenful) {
    using Refusal = orv::ListImport::Refusal;
    EXPECT_EQ(QStringLiteral(u"Ezek a fájlok nem kerültek a listába:\n(üres név): üres név"),
              orv::ListImport::RefusalMessage({Refusal{QString(), QStringLiteral(u"üres név")}}));
    QList<Refusal> many;
    for (int i = 0; i < orv::ListImport::kMaxNamed + 3; ++i)
        many << Refusal{QStringLiteral("/v/%1.txt").arg(i), QStringLiteral("ok")};
    const QStringList lines = orv::ListImport::RefusalMessage(many).split(u'\n');
    ASSERT_EQ(orv::ListImport::kMaxNamed + 2, lines.size());
    EXPECT_EQ(QStringLiteral("/v/14.txt: ok"), lines[orv::ListImport::kMaxNamed]);
    EXPECT_EQ(QStringLiteral(u"… és még 3 fájl"), lines.last());
}
