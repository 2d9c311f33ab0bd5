// The video list kept on disk: after a run that did not leave normally the
// next start offers it back, with its converted marks; a normal leave
// leaves nothing to offer.
#include "WindowFixture.h"
#include "app/ListKeeper.h"
#include "platform/QtPrinters.h"
#include "settings/ListState.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <algorithm>

using namespace orv;

class KeptList : public FakeToolsFixture {
protected:
    QString listPath() const { return dir.filePath(QStringLiteral("konverter.lista")); }
    ListReading kept() const { return ListState::AtPath(listPath()).Read(); }
    // A new window, as at the next start, and its offer of the kept list.
    void restart() {
        window.reset();
        open();
        window->Keeper().OfferRestore();
    }
};

TEST_F(KeptList, ComesBackAfterAnEndThatWasNotALeaveAndGoesWithALeave) {
    script("--exit 0");
    openWith({"A.avi", "B.avi"});
    const QString a = records()[0]->Record().SourcePath;
    const QString b = records()[1]->Record().SourcePath;
    records()[1]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(records()[1]->Record().ShowsSuccess());
    const QList<ListRecord> expected{{a, false}, {b, true, records()[1]->Record().outputPath}};
    ASSERT_TRUE(waitFor([&] { return kept().records == expected; }, 10000));

    // The window goes without a leave, as in a crash; the next start asks.
    nextAnswer = true;
    restart();
    ASSERT_EQ(1, questions.size());
    EXPECT_TRUE(questions[0].contains(QStringLiteral(u"(2 videó)"))) << questions[0].toStdString();
    ASSERT_EQ(2, window->VideoRecords().Count());
    EXPECT_EQ(a, window->VideoRecords().At(0).SourcePath);
    EXPECT_FALSE(window->VideoRecords().At(0).Converted);
    EXPECT_EQ(b, window->VideoRecords().At(1).SourcePath);
    EXPECT_TRUE(window->VideoRecords().At(1).Converted);
    EXPECT_EQ(QStringLiteral("A.avi"),
              records()[0]->Control<QTreeWidget>("ListView1")->topLevelItem(0)->text(1));
    // The batch goes on with what was left; the converted one is not
    // converted again, and still shows its success.
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(3);
    script("--record " + dir.filePath("ran") + " --exit 0");
    control<QToolButton>(*window, "Konvertal")->click();
    settle();
    EXPECT_TRUE(records()[0]->Record().ShowsSuccess());
    EXPECT_TRUE(window->VideoRecords().At(1).ShowsSuccess());
    EXPECT_FALSE(testsupport::readAll(dir.filePath("ran")).contains("B.avi"));

    // A normal leave removes it: nothing is offered next time.
    control<QToolButton>(*window, "ToolButton4")->click();
    EXPECT_FALSE(QFile::exists(listPath()));
    restart();
    EXPECT_EQ(1, questions.size());
    EXPECT_EQ(0, window->VideoRecords().Count());
}

// A leave the program was made to take (a signal) keeps the list, written
// as it is at that moment; "no" at the next start removes it.
TEST_F(KeptList, ASignalLeaveKeepsItAndNoRemovesIt) {
    openWith({"A.avi"});
    window->LeaveProgram(true);
    ASSERT_EQ(ListFileState::Whole, kept().state);
    EXPECT_EQ(1, kept().records.size());
    nextAnswer = false;
    restart();
    EXPECT_EQ(1, questions.size());
    EXPECT_EQ(0, window->VideoRecords().Count());
    EXPECT_FALSE(QFile::exists(listPath()));
}

// The file keeps as converted only what a successful conversion wrote: a
// failed record and one that a signal interrupted come back waiting, a
// converted one with its picture and its output.
TEST_F(KeptList, OnlyASuccessIsKeptConvertedAndComesBackShowingIt) {
    openWith({"A.avi"});
    script("--exit 0");
    records()[0]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    const VideoRecord& done = window->VideoRecords().At(0);
    ASSERT_TRUE(done.ShowsSuccess());
    const QString a = done.SourcePath;
    const QString output = done.outputPath;
    ASSERT_FALSE(output.isEmpty());

    import({makeFile("B.avi")});
    script("--exit 1");
    records()[1]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_EQ(ResultPicture::Failure, window->VideoRecords().At(1).result);

    // C runs when the program is asked to end (a logout).
    import({makeFile("C.avi")});
    script("--sleep 100000");
    records()[2]->Control<QPushButton>("BtKonvertal")->click();
    ASSERT_TRUE(waitFor([&] { return window->VideoRecords().At(2).busy; }, 10000));
    window->LeaveProgram(true);

    const QList<ListRecord> expected{
        {a, true, output}, {dir.filePath("B.avi"), false}, {dir.filePath("C.avi"), false}};
    ASSERT_TRUE(waitFor([&] { return kept().records == expected; }, 10000))
        << testing::PrintToString(kept().records);

    nextAnswer = true;
    restart();
    ASSERT_EQ(3, window->VideoRecords().Count());
    const VideoRecord& restored = window->VideoRecords().At(0);
    EXPECT_TRUE(restored.Converted);
    EXPECT_TRUE(restored.ShowsSuccess());
    EXPECT_EQ(output, restored.outputPath);
    auto* row = window->RecordFrame(0);
    ASSERT_TRUE(waitFor([&] { return row->Control<QLabel>("Image1")->isVisibleTo(row); }, 5000));
    EXPECT_EQ(QString(), row->Control<QPlainTextEdit>("log")->toPlainText());
    for (int i : {1, 2}) {
        EXPECT_FALSE(window->VideoRecords().At(i).Converted) << i;
        EXPECT_EQ(ResultPicture::None, window->VideoRecords().At(i).result) << i;
    }
    // The file says the same again.
    ASSERT_TRUE(waitFor([&] { return kept().records == expected; }, 10000));

    // Converted again, it is what that run gives: a failure is kept waiting.
    script("--exit 1");
    records()[0]->Control<QPushButton>("BtKonvertal")->click();
    settle();
    ASSERT_TRUE(
        waitFor([&] { return !kept().records.isEmpty() && !kept().records[0].converted; }, 10000));
}

// A list of the version before, without outputs: a converted record still
// comes back converted, showing its success.
TEST_F(KeptList, AListOfTheVersionBeforeComesBack) {
    const QString a = makeFile("A.avi");
    const QString b = makeFile("B.avi");
    ASSERT_TRUE(testsupport::writeAll(listPath(), "orvanto-list 1\n+ " + QFile::encodeName(a) +
                                                      "\n- " + QFile::encodeName(b) + "\nend 2\n"));
    nextAnswer = true;
    restart();
    ASSERT_EQ(2, window->VideoRecords().Count());
    EXPECT_TRUE(window->VideoRecords().At(0).ShowsSuccess());
    EXPECT_TRUE(window->VideoRecords().At(0).Converted);
    EXPECT_FALSE(window->VideoRecords().At(1).Converted);
}

// A list is brought back as files from outside are imported: what the
// import would not take from the command line is not restored either.
TEST_F(KeptList, ARestoreTakesOnlyWhatAnImportFromOutsideTakes) {
    const QString video = makeFile("video.avi");
    const QString text = dir.filePath("notes.avi.txt");
    ASSERT_TRUE(testsupport::writeAll(text, "just some words\n"));
    makeFile("relative.avi");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList listed{
        "/dev/zero", "/proc/self/environ", "/etc/shadow", "relative.avi", "./relative.avi",
        text,        dir.path(),           video};
    QList<ListRecord> records;
    for (const QString& path : listed)
        records << ListRecord{path, false};
    ASSERT_TRUE(ListState::AtPath(listPath()).Write(records).ok);

    nextAnswer = true;
    restart();
    QDir::setCurrent(previous);
    ASSERT_EQ(1, window->VideoRecords().Count());
    EXPECT_EQ(video, window->VideoRecords().At(0).SourcePath);
}

// The program's own work files left beside the listed records' sources and
// outputs, and in the output folder of the settings, go once such a list is
// found; files that are not surely such leftovers stay.
TEST_F(KeptList, LeftoverWorkFilesOfTheListGoAndNothingElse) {
    for (const char* folder : {"src", "out", "chosen", "unrelated"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    const QString source = makeFile("src/A.avi");
    writeIni("[Settings]\r\nTeMyVideoDir->Text=" + QFile::encodeName(dir.filePath("chosen")) +
             "\r\n");
    const QStringList go{"src/.A.aviTo.orvanto-k3x9q2.mp4", "out/.B.aviTo.orvanto-aaaaaa.wmv",
                         "chosen/.A.aviTo.orvanto-zz0000.mkv"};
    const QStringList stay{"src/.A.aviTo.orvanto-k3x9q.mp4", "src/A.aviTo.orvanto-k3x9q2.mp4",
                           "src/.A.aviTo.orvanto-link00.mp4", "src/.A.aviTo.orvanto-held00.mp4",
                           "unrelated/.A.aviTo.orvanto-k3x9q2.mp4"};
    for (const QString& name : go + stay)
        ASSERT_TRUE(testsupport::writeAll(dir.filePath(name), "x"));
    ASSERT_TRUE(QFile::remove(dir.filePath(stay[2])));
    ASSERT_TRUE(QFile::link(source, dir.filePath(stay[2])));
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 60"),
                  QStringLiteral("sh"), dir.filePath(stay[3])});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_TRUE(ListState::AtPath(listPath())
                    .Write({{source, true, dir.filePath("out/B.aviTo.wmv")},
                            {dir.filePath("src/gone.avi"), false}})
                    .ok);

    nextAnswer = false;
    restart();
    holder.kill();
    holder.waitForFinished();
    for (const QString& name : go)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : stay)
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink() ||
                    QFileInfo::exists(dir.filePath(name)))
            << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(source));
}

// A folder that neither takes nor loses files (a read-only program folder):
// the list cannot be kept, and that is said once; a list found there is not
// offered at every start.
TEST_F(KeptList, AFolderThatRefusesTheListIsToldOnce) {
    auto told = [this] {
        return std::count_if(boxes.begin(), boxes.end(), [](const Box& b) {
            return b.text.startsWith(QStringLiteral(u"A videólista nem menthető: "));
        });
    };
    const struct {
        const char* what;
        bool listThere;
    } cases[] = {{"a list left there", true}, {"no list there", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        boxes.clear();
        questions.clear();
        QFile::remove(listPath());
        const QString a = makeFile("A.avi");
        const QString b = makeFile("B.avi");
        if (c.listThere) {
            ASSERT_TRUE(ListState::AtPath(listPath()).Write({{a, false}}).ok);
        }
        const QByteArray before = testsupport::readAll(listPath());
        testsupport::ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.Made())
            GTEST_SKIP() << "no folder can be made read-only here";

        nextAnswer = false;
        restart();
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(c.listThere ? 1 : 0, told());
        for (const QString& file : {a, b}) {
            window->ImportFiles({file});
            window->Keeper().Flush();
            EXPECT_EQ(1, told());
        }
        control<QToolButton>(*window, "ToolButton4")->click();
        EXPECT_EQ(1, told());
        EXPECT_EQ(before, testsupport::readAll(listPath()));
    }
}

// Two programs on one settings file: the list belongs to the one that
// holds it, and another start neither offers, writes nor removes it.
TEST_F(KeptList, AListHeldByAnotherRunningProgramIsNotTouched) {
    const QString a = makeFile("A.avi");
    ASSERT_TRUE(ListState::AtPath(listPath()).Write({{a, false}}).ok);
    const QByteArray before = testsupport::readAll(listPath());
    const ListFileLock otherProgram = ListState::AtPath(listPath()).Lock();
    ASSERT_EQ(ListFileLock::State::Held, otherProgram.state());

    nextAnswer = false;
    restart();
    EXPECT_TRUE(questions.isEmpty());
    window->ImportFiles({makeFile("B.avi")});
    window->Keeper().Flush();
    EXPECT_EQ(before, testsupport::readAll(listPath()));
    control<QToolButton>(*window, "ToolButton4")->click();
    EXPECT_EQ(before, testsupport::readAll(listPath()));
}

// A leave asked for while the restore question is open (a signal, a
// logout) answers nothing: the list stays for the next start. With files
// from the command line beside an old list, "no" removes only the old list.
TEST_F(KeptList, TheQuestionOpenALeaveKeepsTheListAndNoKeepsTheNewOne) {
    const QString old = makeFile("old.avi");
    ASSERT_TRUE(ListState::AtPath(listPath()).Write({{old, false}}).ok);
    const QByteArray before = testsupport::readAll(listPath());

    open();
    const QString fromCommandLine = makeFile("new.avi");
    window->ImportFiles({fromCommandLine});
    dialogs.question = [this](const QString&, const QString& text) {
        questions << text;
        window->LeaveProgram(true);
        return false;
    };
    window->Keeper().OfferRestore();
    EXPECT_EQ(before, testsupport::readAll(listPath()));

    // Answered "no" after a while: the new file's list replaces the old one.
    ASSERT_TRUE(testsupport::writeAll(listPath(), before));
    open();
    window->ImportFiles({fromCommandLine});
    dialogs.question = [this](const QString&, const QString& text) {
        questions << text;
        EXPECT_TRUE(waitFor([this] { return !window->Keeper().WriteDue(); }, 10000));
        return false;
    };
    window->Keeper().OfferRestore();
    const QList<ListRecord> expected{{fromCommandLine, false}};
    EXPECT_TRUE(waitFor([&] { return kept().records == expected; }, 10000));
    EXPECT_EQ(2, questions.size());
}

// Files not taken while the question is open (named on the command line,
// which the start imports meanwhile) are named once it is answered, never in
// a box over it.
TEST_F(KeptList, FilesNotTakenAreNamedAfterTheQuestion) {
    const QString listed = makeFile(QStringLiteral("listed.avi"));
    const QString missing = dir.filePath(QStringLiteral("missing.avi"));
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "restored" : "not restored");
        ASSERT_TRUE(ListState::AtPath(listPath()).Write({{listed, false}}).ok);
        boxes.clear();
        open();
        std::size_t boxesDuringQuestion = 0;
        dialogs.question = [&](const QString&, const QString& text) {
            questions << text;
            window->ImportFiles({missing});
            QCoreApplication::processEvents();
            boxesDuringQuestion = boxes.size();
            return answer;
        };
        window->Keeper().OfferRestore();
        EXPECT_EQ(0u, boxesDuringQuestion);
        ASSERT_EQ(1u, boxes.size());
        const QString told = boxes.front().text;
        EXPECT_TRUE(told.startsWith(QStringLiteral(u"Ezek a fájlok nem kerültek a listába:")));
        EXPECT_TRUE(told.contains(missing)) << told.toStdString();
    }
}
