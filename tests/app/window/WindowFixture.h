#pragma once
// A main window living in a folder of its own: its settings file, and the
// encoder and player it starts, are the test's. Boxes and dialogs are
// answered by the test; the version check meets a closed local port.
#include "app/Frmkonverter.h"
#include "common/ClosedPort.h"
#include "common/Controls.h"
#include "common/TestSupport.h"
#include "conversion/QueueController.h"
#include "platform/ProgramContext.h"
#include "process/ChildJobs.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/RadioGroup.h"
#include "update/VersionCheck.h"
#include "videolist/BusyTicker.h"
#include "videolist/RowLayout.h"
#include "videolist/widgets/FrKezelorekord.h"
#include "videolist/widgets/RowPool.h"
#include "videolist/widgets/VideoListController.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using testsupport::control;

// The record frames of every record of the window, in list order: rows are
// given to the records out of view as well, which keeps each of them its
// record as long as the list holds few more records than fit in view.
inline QList<orv::TFrKezelorekordF*> recordFrames(orv::TFrmkonverter_f& w) {
    QList<orv::TFrKezelorekordF*> frames;
    for (int i = 0; i < w.VideoRecords().Count(); ++i)
        frames << w.RecordFrame(i);
    return frames;
}

// The rows in the list's visible area stand where the records' screen order
// puts them, from the top without gaps, each showing the record it stands
// for.
inline bool rowsPlaced(orv::TFrmkonverter_f& w) {
    const int top = control<QScrollArea>(w, "ScrollBox1")->verticalScrollBar()->value();
    std::vector<orv::ShownRow> shown;
    ShownRowsBetween(w.VideoRecords(), top,
                     top + control<QScrollArea>(w, "ScrollBox1")->viewport()->height(), &shown);
    const auto rows = w.RowsInView();
    if (rows.size() != static_cast<qsizetype>(shown.size()))
        return false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* row = rows[static_cast<qsizetype>(i)];
        const orv::VideoRecord& record = w.VideoRecords().At(shown[i].record);
        QTreeWidgetItem* details = row->Control<QTreeWidget>("ListView1")->topLevelItem(0);
        if (row->RecordIndex() != shown[i].record || row->y() != shown[i].place * 91 - top ||
            row->height() != 91 || !details || details->text(1) != record.details.FileName)
            return false;
    }
    return true;
}

// The file names the rows in view show, from the top down.
inline QStringList namesInView(orv::TFrmkonverter_f& w) {
    QStringList names;
    for (auto* row : w.RowsInView())
        names << row->Control<QTreeWidget>("ListView1")->topLevelItem(0)->text(1);
    return names;
}

// The file name a row shows.
inline QString fileShownBy(orv::TFrKezelorekordF* row) {
    QTreeWidgetItem* details = row->Control<QTreeWidget>("ListView1")->topLevelItem(0);
    return details ? details->text(1) : QString();
}

// The rows made so far, in view or not.
inline int rowsMade(orv::TFrmkonverter_f& w) {
    return static_cast<int>(control<QWidget>(w, "ScrollBox1Contents")
                                ->findChildren<orv::TFrKezelorekordF*>(Qt::FindDirectChildrenOnly)
                                .size());
}

// Chooses the entry `text` of the row's context menu; false when the menu
// does not offer it (or no menu opens).
inline bool chooseFromRowMenu(orv::TFrKezelorekordF* row, const QString& text) {
    bool offered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->text() == text) {
                    offered = true;
                    action->trigger();
                }
            menu->close();
        }
    });
    poll.start(10);
    emit row->customContextMenuRequested(QPoint(5, 5));
    return offered;
}

struct Box {
    orv::ui::BoxKind kind;
    QString caption;
    QString text;
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        versionTextUrl = closedPort.url();
        dialogs.box = [this](orv::ui::BoxKind kind, const QString& caption, const QString& text) {
            boxes.push_back({kind, caption, text});
        };
        dialogs.openFiles = [this](const orv::ui::OpenDialogRequest& request) {
            lastFilter = request.filter;
            lastRequest = request;
            return nextFiles;
        };
        dialogs.folder = [this](QWidget*, const QString&) { return nextFolder; };
        dialogs.question = [this](const QString&, const QString& text) {
            questions << text;
            return nextAnswer;
        };
    }

    void TearDown() override { window.reset(); }

    // The program as the window sees it: its executable in the test's
    // folder, beside its settings file and its outside programs, and the
    // version check at versionTextUrl.
    orv::ProgramContext programContext() const {
        orv::ProgramContext program;
        program.exePath = dir.filePath(QStringLiteral("orvanto"));
        program.versionTextUrl = versionTextUrl;
        return program;
    }

    // A new window, as at the program's start; the one before goes first.
    orv::TFrmkonverter_f& open() {
        window.reset();
        window = std::make_unique<orv::TFrmkonverter_f>(programContext(), application, dialogs);
        return *window;
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("konverter.ini")); }
    QByteArray ini() const { return testsupport::readAll(iniPath()); }
    void writeIni(const QByteArray& text) { ASSERT_TRUE(testsupport::writeAll(iniPath(), text)); }

    // Import these files through the toolbar's button.
    void import(const QStringList& files) {
        nextFiles = files;
        control<QToolButton>(*window, "ToolButton1")->click();
    }

    // The open window at the list tests' size with `count` videos v0.avi ...
    // imported through the toolbar; the top row in view once the rows are
    // placed (null when they were not placed in time).
    orv::TFrKezelorekordF* showWithVideos(int count) {
        window->resize(744, 402);
        window->show();
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << makeFile(QStringLiteral("v%1.avi").arg(i));
        import(files);
        auto& w = *window;
        if (!waitFor([&] { return rowsPlaced(w) && !w.RowsInView().isEmpty(); }, 5000))
            return nullptr;
        return w.RowsInView().first();
    }

    // The record frames of every record, in list order (see recordFrames).
    QList<orv::TFrKezelorekordF*> records() const { return recordFrames(*window); }

    // The window runs nothing: no conversion step under way or about to
    // begin, no child.
    bool idle() const { return !window->Children().AnyRunning() && !window->Queue().Busy(); }
    // Wait until what the last press started is over.
    void settle() {
        ASSERT_TRUE(testsupport::waitFor([this] { return idle(); }));
    }

    // A file of the given size in the test's folder.
    QString makeFile(const QString& name, qint64 size = 1) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
        return path;
    }

    // Pump events until the condition holds or the time is up.
    template <class F> bool waitFor(F condition, int ms = 60000) {
        return testsupport::waitFor(condition, ms);
    }

    bool allConverted() const {
        const orv::RecordList& list = window->VideoRecords();
        for (int i = 0; i < list.Count(); ++i)
            if (!list.At(i).Converted)
                return false;
        return true;
    }

    QTemporaryDir dir;
    testsupport::ClosedPort closedPort;
    QString versionTextUrl; // a closed port, unless a test serves the text
    // The window's boxes and dialogs, answered by the test: a test may give
    // an entry answers of its own while the window is open.
    orv::Application application{QStringLiteral("Orvanto")};
    orv::ui::DialogService dialogs{application};
    std::unique_ptr<orv::TFrmkonverter_f> window;
    std::vector<Box> boxes;
    std::optional<QStringList> nextFiles;
    std::optional<QString> nextFolder;
    QStringList questions;   // the yes-or-no questions asked
    bool nextAnswer = false; // and the answer each gets
    QString lastFilter;
    orv::ui::OpenDialogRequest lastRequest; // the last open dialog asked for
};

// A window whose encoder and player are the fake child program, told what to
// do through FAKECHILD_SCRIPT.
class FakeToolsFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* tool : {"ffmpeg", "mplayer"})
            ASSERT_TRUE(QFile::link(testsupport::fakeChildPath(), dir.filePath(tool)));
        script("--sleep 100");
    }
    void TearDown() override {
        WindowFixture::TearDown();
        qunsetenv("FAKECHILD_SCRIPT");
    }
    void script(const QString& actions) { qputenv("FAKECHILD_SCRIPT", actions.toUtf8()); }

    // The next press of "konvertálás" starts a batch, not one record alone:
    // with two more videos imported, it converts every record that waits.
    void expectNextPressConvertsEveryWaitingRecord() {
        script("--exit 0");
        import({makeFile(QStringLiteral("later1.avi")), makeFile(QStringLiteral("later2.avi"))});
        control<QToolButton>(*window, "Konvertal")->click();
        EXPECT_TRUE(waitFor([&] { return allConverted() && idle(); }, 20000))
            << "the press did not convert every waiting record";
    }

    // Open the window with a preset chosen and the given files imported.
    void openWith(const QStringList& names, int preset = 3) {
        open();
        control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(preset);
        QStringList files;
        for (const QString& n : names)
            files << makeFile(n);
        import(files);
    }
};
