// A row's output box after a run: its last line (a failure's reason) is read
// whole in the box, without a mouse, however long it is and whatever output
// came before it.
#include "WindowFixture.h"
#include "ui/ProgramFont.h"
#include "ui/StyleManager.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace orv;

namespace {

class RowOutput : public FakeToolsFixture {
protected:
    void TearDown() override {
        qApp->setStyleSheet(QString());
        FakeToolsFixture::TearDown();
    }
};

TEST_F(RowOutput, AFailuresReasonIsShownWhole) {
    UseProgramFont();
    StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"the reason alone", "--exit 3"},
        {"the reason after the encoder's output", "--write-lines 6 --exit 3"},
        {"the reason after the encoder's message",
         "--write-text Error_while_opening_the_encoder_for_the_output_stream_of_the_"
         "video_in_the_chosen_container --exit 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(QString::fromUtf8(c.script));
        openWith({QStringLiteral("alma.avi")});
        window->resize(744, 402);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return allConverted() && idle(); }));
        auto* row = recordFrames(*window).value(0);
        ASSERT_NE(row, nullptr);
        auto* log = row->Control<QPlainTextEdit>("log");
        const QTextBlock last = log->document()->lastBlock();
        ASSERT_TRUE(last.text().startsWith(QStringLiteral("Hiba: "))) << last.text().toStdString();
        // Where the last line stands in the box's view, once the row settles.
        const auto shown = [&] {
            // The box's view scrolls by lines: the block's first line at its
            // top when it is shown from its start.
            const int top = log->verticalScrollBar()->value();
            const QTextLayout* layout = last.layout();
            QRectF text;
            for (int i = 0; layout && i < layout->lineCount(); ++i)
                text |= layout->lineAt(i).naturalTextRect();
            return std::make_pair(top == last.firstLineNumber(), text);
        };
        EXPECT_TRUE(waitFor(
            [&] {
                QCoreApplication::processEvents();
                const auto [fromStart, text] = shown();
                const QRect view = log->viewport()->rect();
                const int margin = static_cast<int>(log->document()->documentMargin());
                return fromStart && text.width() <= view.width() - 2 * margin &&
                       text.height() <= view.height() - 2 * margin;
            },
            5000))
            << "the last line: " << last.text().toStdString() << "; the box "
            << log->viewport()->width() << " x " << log->viewport()->height() << ", asked "
            << log->minimumHeight() << ", " << last.lineCount() << " lines";
    }
}

} // namespace
