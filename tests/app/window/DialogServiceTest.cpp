// The dialog service a window is handed: what the window's parts ask goes to
// that service and no other, and once the program leaves nothing more is
// asked of the user.
#include "app/window/WindowFixture.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QObject>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Every entry counts its calls and gives an answer; each row asks once and
// says whether an answer came back (a box has none).
TEST(DialogService, AsksNothingOnceTheProgramLeaves) {
    orv::Application application(QStringLiteral("Orvanto"));
    orv::ui::DialogService dialogs(application);
    int calls = 0;
    QStringList captions;
    dialogs.box = [&](orv::ui::BoxKind, const QString& caption, const QString&) {
        ++calls;
        captions << caption;
    };
    dialogs.question = [&](const QString& caption, const QString&) {
        ++calls;
        captions << caption;
        return true;
    };
    dialogs.openFiles = [&](const orv::ui::OpenDialogRequest&) {
        ++calls;
        return std::optional<QStringList>(QStringList{QStringLiteral("a.avi")});
    };
    dialogs.folder = [&](QWidget*, const QString&) {
        ++calls;
        return std::optional<QString>(QStringLiteral("/"));
    };
    struct Ask {
        const char* what;
        std::function<bool()> ask; // true: an answer came back
        bool answers;              // the entry's answer reaches the caller
    };
    const std::vector<Ask> asks = {
        {"message",
         [&] {
             dialogs.ShowMessage(QStringLiteral("m"));
             return false;
         },
         false},
        {"error",
         [&] {
             dialogs.ShowErrorBox(QStringLiteral("e"));
             return false;
         },
         false},
        {"question", [&] { return dialogs.AskYesNo(QStringLiteral("q")); }, true},
        {"open dialog", [&] { return dialogs.RunOpenDialog({}).has_value(); }, true},
        {"folder picker",
         [&] { return dialogs.SelectDirectory(nullptr, QStringLiteral("p")).has_value(); }, true},
    };

    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        calls = 0;
        EXPECT_EQ(a.answers, a.ask());
        EXPECT_EQ(1, calls);
    }
    EXPECT_EQ(QStringList(3, QStringLiteral("Orvanto")), captions);

    {
        QObject leavingWindow;
        application.Terminate(&leavingWindow);
        for (const Ask& a : asks) {
            SCOPED_TRACE(a.what);
            calls = 0;
            EXPECT_FALSE(a.ask());
            EXPECT_EQ(0, calls);
        }
    }
    // The leave went with its window.
    ASSERT_FALSE(application.Terminated());
    calls = 0;
    EXPECT_TRUE(dialogs.AskYesNo(QStringLiteral("q")));
    EXPECT_EQ(1, calls);
}

class DialogsOfTwoWindows : public WindowFixture {};

// Two windows at once, each with its own service: a box of one window's
// import, and its open dialog, reach that window's service alone; and each
// has an application object of its own.
TEST_F(DialogsOfTwoWindows, EachWindowAsksThroughItsOwnService) {
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    std::vector<QString> otherBoxes;
    int otherOpenDialogs = 0;
    orv::Application otherApplication(QStringLiteral("Orvanto"));
    orv::ui::DialogService otherDialogs(otherApplication);
    otherDialogs.box = [&](orv::ui::BoxKind, const QString&, const QString& text) {
        otherBoxes.push_back(text);
    };
    otherDialogs.openFiles = [&](const orv::ui::OpenDialogRequest&) {
        ++otherOpenDialogs;
        return std::optional<QStringList>();
    };
    otherDialogs.question = [](const QString&, const QString&) { return false; };
    otherDialogs.folder = [](QWidget*, const QString&) { return std::optional<QString>(); };
    orv::ProgramContext otherProgram = programContext();
    otherProgram.exePath = otherDir.filePath(QStringLiteral("orvanto"));

    open();
    auto other =
        std::make_unique<orv::TFrmkonverter_f>(otherProgram, otherApplication, otherDialogs);

    const QString missingHere = dir.filePath(QStringLiteral("here.avi"));
    const QString missingThere = otherDir.filePath(QStringLiteral("there.avi"));
    window->ImportFiles({missingHere});
    other->ImportFiles({missingThere});
    ASSERT_TRUE(waitFor([&] { return !boxes.empty() && !otherBoxes.empty(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(1u, boxes.size());
    ASSERT_EQ(1u, otherBoxes.size());
    EXPECT_TRUE(boxes.front().text.contains(missingHere));
    EXPECT_FALSE(boxes.front().text.contains(missingThere));
    EXPECT_TRUE(otherBoxes.front().contains(missingThere));
    EXPECT_FALSE(otherBoxes.front().contains(missingHere));

    lastFilter.clear();
    control<QToolButton>(*other, "ToolButton1")->click();
    EXPECT_EQ(1, otherOpenDialogs);
    EXPECT_TRUE(lastFilter.isEmpty());

    // A leave is its own window's application's: the other window still
    // tells its user.
    window->LeaveProgram();
    EXPECT_TRUE(application.Terminated());
    EXPECT_FALSE(otherApplication.Terminated());
    other->ImportFiles({missingThere});
    EXPECT_TRUE(waitFor([&] { return otherBoxes.size() == 2; }, 10000));
    other.reset();
}

} // namespace
