// The main window's start-up, its option controls and what they store.
#include "WindowFixture.h"
#include "app/about.h"
#include "platform/IniFile.h"
#include "ui/StyleManager.h"
#include "videolist/BusyTicker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

using namespace orv;

namespace {

using MainWindowStartup = WindowFixture;

TEST_F(MainWindowStartup, LayoutCaptionsAndToolbarOrder) {
    auto& w = open();
    EXPECT_EQ(QStringLiteral("Orvanto 1.0.2"), w.windowTitle());
    // The two lists are paired by position: buttons[4] is ToolButton5 and has to carry
    // captions[4], "új verzió keresése". A button added to one list needs its caption at the same
    // place in the other, or the loop compares the wrong pairs.
    const QList<QToolButton*> buttons = {
        control<QToolButton>(w, "ToolButton1"), control<QToolButton>(w, "Konvertal"),
        control<QToolButton>(w, "ToolButton2"), control<QToolButton>(w, "ToolButton3"),
        control<QToolButton>(w, "ToolButton5"), control<QToolButton>(w, "ToolButton4")};
    const QStringList captions = {"videók importálása", "konvertálás",        "megszakít",
                                  "információk",        "új verzió keresése", "kilépés"};
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(captions[i], buttons[i]->text());
        EXPECT_FALSE(buttons[i]->icon().isNull());
    }
    EXPECT_EQ(100, control<QToolButton>(w, "ToolButton1")->maximumWidth());
    EXPECT_EQ(QStringLiteral("VIDEO -> WMV | MP4 | MOV | MP3"),
              control<QTabWidget>(w, "PageControl1")->tabText(0));
    EXPECT_EQ(QStringLiteral("rendszer beállítások"),
              control<QTabWidget>(w, "PageControl1")->tabText(1));
    EXPECT_TRUE(w.VideoList().BackgroundInList());
    // isHidden asks for the panel's own hidden state. isVisible would also be false for a panel
    // that is merely inside a window not yet shown, and so would prove nothing.
    EXPECT_TRUE(control<QFrame>(w, "PnAlso")->isHidden());
}

// Under the program's style, building the window leaves the option lists'
// drop-down lists unbuilt: each is made when its list is first opened. A
// page made apart from the window and styled again when added would build
// all seven.
TEST_F(MainWindowStartup, OptionListsBuildTheirDropDownOnlyWhenOpened) {
    // The style has to be in force before open(), because the test is about what building the
    // window under it creates. Without the style the rest would say nothing, hence the ASSERT.
    ASSERT_TRUE(StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), &dialogs));
    auto& w = open();
    const QList<QComboBox*> lists = w.findChildren<QComboBox*>();
    // The count also guards the loop below, which would pass without a single check if no list
    // were found.
    EXPECT_EQ(lists.size(), 8);
    // QComboBox makes its item view as a child when the view is first needed, so a list without
    // such a child has not been opened or asked for its view.
    for (QComboBox* list : lists)
        EXPECT_TRUE(list->findChildren<QAbstractItemView*>().isEmpty())
            << list->objectName().toStdString();
    control<QComboBox>(w, "CbFps")->showPopup();
    EXPECT_FALSE(control<QComboBox>(w, "CbFps")->findChildren<QAbstractItemView*>().isEmpty());
    control<QComboBox>(w, "CbFps")->hidePopup();
    // The window goes before the style sheet is cleared, so there is no window left to be styled
    // again.
    window.reset();
    // The style sheet belongs to the application object, which outlives this test. Left in place,
    // it would apply to the windows of later tests.
    qApp->setStyleSheet(QString());
}

// The output folder's two choices sit on the second page, one under the
// other, each wide enough for its caption, whether the page is opened
// before or after the window is shown.
TEST_F(MainWindowStartup, OutputFolderChoicesAreLaidOutWhenTheirPageIsOpened) {
    for (const bool pageFirst : {false, true}) {
        SCOPED_TRACE(pageFirst ? "page opened before the window is shown"
                               : "page opened in a shown window");
        auto& w = open();
        auto* pages = control<QTabWidget>(w, "PageControl1");
        if (pageFirst)
            pages->setCurrentIndex(1);
        w.show();
        // In the pageFirst pass this page is already the current one and the call changes nothing.
        // In the other pass it opens the page in the shown window.
        pages->setCurrentIndex(1);
        auto* group = control<orv::RadioGroup>(w, "RbKonvertaltMappa");
        // The geometry checks below mean something only once the group is on the screen, so a
        // timeout ends the test here.
        ASSERT_TRUE(waitFor([&] { return group->isVisible(); }, 5000));
        ASSERT_EQ(2, group->ItemCount());
        for (int i = 0; i < 2; ++i) {
            QRadioButton* item = group->Item(i);
            EXPECT_TRUE(item->isVisible());
            // An item needs its full preferred width only if the group has room for it. With a
            // hint of 300 in a group 200 wide, 182 is enough.
            EXPECT_GE(item->width(), std::min(item->sizeHint().width(), group->width() - 18));
            EXPECT_GT(item->height(), 0);
            EXPECT_TRUE(group->rect().contains(item->geometry()));
        }
        // QRect::bottom() is top + height - 1. If the first item is at y 10 and 20 high, its
        // bottom is 29, and an item directly under it starts at 30.
        EXPECT_GE(group->Item(1)->y(), group->Item(0)->geometry().bottom());
        // Each pass needs a window whose second page has not been opened yet, so this one is
        // destroyed before the next open().
        window.reset();
    }
}

// The Tab key goes through the window's controls in the order they are laid
// out: toolbar, option pages, list.
TEST_F(MainWindowStartup, TabOrderFollowsTheLayout) {
    auto& w = open();
    QStringList order;
    QWidget* widget = &w;
    // The focus chain is a ring, so the walk starts after the window and ends when it comes back
    // to it. The do-while is needed because widget equals &w at the start.
    do {
        widget = widget->nextInFocusChain();
        // Unnamed widgets and those that take no focus are also links of the chain. They are
        // skipped, so that the expected text holds only controls that can be identified.
        if (widget->focusPolicy() != Qt::NoFocus && !widget->objectName().isEmpty())
            order << widget->objectName();
    } while (widget != &w);
    // The tab bar and its two scroll buttons are named by Qt itself, not by the window. The names
    // are compared as one string, so a control in the wrong place shows up with its neighbours.
    EXPECT_EQ(order.join(u' ').toStdString(),
              "ToolButton1 Konvertal ToolButton2 ToolButton3 ToolButton5 ToolButton4 "
              "PageControl1 qt_tabwidget_tabbar ScrollLeftButton ScrollRightButton "
              "CmbVideoBeallitas CbFps vbr bitrate sample CbSampler CbDaeabol CbEgyszerre "
              "TeMyVideoDir Button5 ScrollBox1");
}

TEST_F(MainWindowStartup, EntryCounts) {
    auto& w = open();
    // Count and last entry together pin the end of each list. The numeric lists fit steps of 50:
    // vbr starts at 50, so its entry 100 is 50 + 100 * 50 = 5050, while CbDaeabol has "nincs" at 0
    // and reaches 100 * 50 = 5000.
    struct {
        QComboBox* list;
        int count;
        const char* last;
    } cases[] = {
        {control<QComboBox>(w, "CmbVideoBeallitas"), 16, "Csak audio (MP3)"},
        {control<QComboBox>(w, "CbFps"), 7, "30"},
        {control<QComboBox>(w, "vbr"), 101, "5050"},
        {control<QComboBox>(w, "bitrate"), 17, "320"},
        {control<QComboBox>(w, "sample"), 7, "48000"},
        {control<QComboBox>(w, "CbSampler"), 18, "1920x1080"},
        {control<QComboBox>(w, "CbDaeabol"), 101, "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        EXPECT_EQ(c.count, c.list->count());
        EXPECT_EQ(QString::fromUtf8(c.last), c.list->itemText(c.count - 1));
    }
    EXPECT_EQ(QStringLiteral("-- Audio  & Video Codecs --"),
              control<QComboBox>(w, "CmbVideoBeallitas")->itemText(0));
    // Row 0 is a heading among the presets. An invalid QVariant means that it carries no data of
    // its own.
    EXPECT_FALSE(control<QComboBox>(w, "CmbVideoBeallitas")->itemData(0).isValid());
    EXPECT_EQ(QStringLiteral("nincs"), control<QComboBox>(w, "CbDaeabol")->itemText(0));
    EXPECT_EQ(QStringLiteral("50"), control<QComboBox>(w, "vbr")->itemText(0));
}

TEST_F(MainWindowStartup, FirstStartWithoutSettingsFile) {
    auto& w = open();
    EXPECT_TRUE(boxes.empty());
    // A restore that finds no entries still sets the lists. vbr ends on its first entry, 50,
    // whereas a restore that stops early leaves it at 800 and CbFps at 25, as the test with the
    // bad frame rate shows.
    EXPECT_EQ(QStringLiteral("12.5"), control<QComboBox>(w, "CbFps")->currentText());
    EXPECT_EQ(QStringLiteral("50"), control<QComboBox>(w, "vbr")->currentText());
    EXPECT_EQ(0, control<QComboBox>(w, "CmbVideoBeallitas")->currentIndex());
    EXPECT_EQ(0, control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex());
    EXPECT_EQ(QStringLiteral("0"), control<QLineEdit>(w, "TeMyVideoDir")->text());
    // Only the folder box changed, so only it was written back.
    EXPECT_EQ(QByteArray("[Settings]\r\nTeMyVideoDir->Text=0\r\n"), ini());
}

TEST_F(MainWindowStartup, StoredValuesAreRestored) {
    // No index stored here is 0, so a list left on its first entry fails its check. Indexes count
    // from 0: vbr 20 is 50 + 20 * 50 = 1050, and CbDaeabol 2 is 2 * 50 = 100.
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=4\r\nCbFps->ItemIndex=6\r\n"
             "vbr->ItemIndex=20\r\nbitrate->ItemIndex=13\r\nsample->ItemIndex=5\r\n"
             "CbDaeabol->ItemIndex=2\r\nRbKonvertaltMappa->ItemIndex=1\r\n"
             "TeMyVideoDir->Text=/home/ő/kész videók\r\nCbSampler->ItemIndex=7\r\n");
    const QByteArray before = ini();
    auto& w = open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QStringLiteral("MP4 (h.264 / AAC)"),
              control<QComboBox>(w, "CmbVideoBeallitas")->currentText());
    EXPECT_EQ(QStringLiteral("30"), control<QComboBox>(w, "CbFps")->currentText());
    EXPECT_EQ(QStringLiteral("1050"), control<QComboBox>(w, "vbr")->currentText());
    EXPECT_EQ(QStringLiteral("192"), control<QComboBox>(w, "bitrate")->currentText());
    EXPECT_EQ(QStringLiteral("44100"), control<QComboBox>(w, "sample")->currentText());
    EXPECT_EQ(QStringLiteral("100"), control<QComboBox>(w, "CbDaeabol")->currentText());
    EXPECT_EQ(1, control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex());
    EXPECT_EQ(QStringLiteral("/home/ő/kész videók"), control<QLineEdit>(w, "TeMyVideoDir")->text());
    EXPECT_EQ(QStringLiteral("640x480"), control<QComboBox>(w, "CbSampler")->currentText());
    // The write-backs store what the file already holds: nothing changes.
    EXPECT_EQ(before, ini());
}

TEST_F(MainWindowStartup, StoredFrameRateThatIsNoNumberStopsTheRestore) {
    // Only the frame rate is bad. The vbr, bitrate and folder entries are usable, so finding them
    // not applied shows that the restore stopped at CbFps, while the preset had already been set.
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\nCbFps->ItemIndex=abc\r\n"
             "vbr->ItemIndex=1\r\nbitrate->ItemIndex=2\r\nTeMyVideoDir->Text=/x\r\n");
    auto& w = open();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(ui::BoxKind::Error, boxes[0].kind);
    EXPECT_EQ(QStringLiteral("Orvanto"), boxes[0].caption);
    EXPECT_EQ(QStringLiteral("'abc' is not a valid integer value."), boxes[0].text);
    EXPECT_EQ(QStringLiteral("MP4 (MPEG-4 / AAC)"),
              control<QComboBox>(w, "CmbVideoBeallitas")->currentText());
    EXPECT_EQ(QStringLiteral("25"), control<QComboBox>(w, "CbFps")->currentText());
    // The stored index 1 would have given 100. 800 is what the list holds before the restore
    // reaches it.
    EXPECT_EQ(QStringLiteral("800"), control<QComboBox>(w, "vbr")->currentText());
    EXPECT_EQ(QStringLiteral("auto"), control<QComboBox>(w, "bitrate")->currentText());
    EXPECT_EQ(0, control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex());
    // The folder box is still empty, not "/x" and not the "0" of a first start, because the
    // restore never got to it.
    EXPECT_EQ(QString(), control<QLineEdit>(w, "TeMyVideoDir")->text());
    EXPECT_EQ(QStringLiteral("auto"), control<QComboBox>(w, "CbSampler")->currentText());
}

TEST_F(MainWindowStartup, StoredIndexesOutsideTheLists) {
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=99\r\nCbFps->ItemIndex=-7\r\n"
             "RbKonvertaltMappa->ItemIndex=5\r\nTeMyVideoDir->Text=\r\n");
    auto& w = open();
    EXPECT_TRUE(boxes.empty());
    // The drop-down lists do not clamp: 99 in a list of 16 entries and -7 both end as no
    // selection, and no error box appears.
    EXPECT_EQ(-1, control<QComboBox>(w, "CmbVideoBeallitas")->currentIndex());
    EXPECT_EQ(-1, control<QComboBox>(w, "CbFps")->currentIndex());
    // The radio group does clamp. Its items are 0 and 1, so the stored 5 selects the last one.
    EXPECT_EQ(1, control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex());
    // The clamped index has replaced the 5 in the file. The default "x" would show up if the entry
    // were gone.
    EXPECT_EQ(QStringLiteral("1"),
              IniFile(iniPath()).ReadString("Settings", "RbKonvertaltMappa->ItemIndex", "x"));
}

using OptionHandlers = WindowFixture;

// The user picking an entry: the list's index changes, then its handler runs.
void pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so it is
    // emitted by hand. The index has to be set first, so that a handler reading the list sees the
    // new choice.
    emit list->activated(index);
}

TEST_F(OptionHandlers, EachListStoresItsIndex) {
    auto& w = open();
    // The indexes include the last entries of vbr (100) and CbSampler (17), and a 0 for CbDaeabol,
    // which must be stored like any other index. A key that was not written reads as "missing".
    struct {
        QComboBox* list;
        int index;
        const char* key;
        const char* stored;
    } cases[] = {
        {control<QComboBox>(w, "CmbVideoBeallitas"), 4, "CmbVideoBeallitas->ItemIndex", "4"},
        {control<QComboBox>(w, "CbFps"), 6, "CbFps->ItemIndex", "6"},
        {control<QComboBox>(w, "vbr"), 100, "vbr->ItemIndex", "100"},
        {control<QComboBox>(w, "bitrate"), 3, "bitrate->ItemIndex", "3"},
        {control<QComboBox>(w, "sample"), 2, "sample->ItemIndex", "2"},
        {control<QComboBox>(w, "CbDaeabol"), 0, "CbDaeabol->ItemIndex", "0"},
        {control<QComboBox>(w, "CbSampler"), 17, "CbSampler->ItemIndex", "17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        pick(c.list, c.index);
        EXPECT_EQ(QString::fromLatin1(c.stored),
                  IniFile(iniPath()).ReadString("Settings", c.key, "missing"));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionHandlers, ListChangeRebuildsEveryTemplateFirst) {
    auto& w = open();
    import({makeFile("a.avi"), makeFile("b.avi")});
    records()[0]->Control<QPushButton>("BtDelRecord")->click(); // a removed record is rebuilt too
    for (auto* r : records())
        EXPECT_TRUE(r->Record().CommandTemplate.isEmpty());
    // Entry 3 is the rate 24. It is stored although no template can be built yet, and it comes
    // back as "-r 24 " once a preset is picked.
    pick(control<QComboBox>(w, "CbFps"), 3); // no preset chosen yet: templates stay as they are
    EXPECT_TRUE(records()[1]->Record().CommandTemplate.isEmpty());
    EXPECT_EQ(QStringLiteral("3"),
              IniFile(iniPath()).ReadString("Settings", "CbFps->ItemIndex", ""));
    // 15 is the last of the 16 presets, "Csak audio (MP3)", which is why the templates must name
    // libmp3lame.
    pick(control<QComboBox>(w, "CmbVideoBeallitas"), 15);
    for (auto* r : records()) {
        // The blank after 24 keeps a longer number that begins with 24 from matching.
        EXPECT_TRUE(r->Record().CommandTemplate.contains(QStringLiteral("-r 24 ")));
        EXPECT_TRUE(r->Record().CommandTemplate.contains(QStringLiteral("-acodec libmp3lame")));
    }
}

TEST_F(OptionHandlers, PresetListWithoutSelectionLeavesTemplatesWhole) {
    // With a preset restored from the file, the import below gets a template at once, so there is
    // something that a failed rebuild could damage.
    writeIni("[Settings]\r\nCmbVideoBeallitas->ItemIndex=2\r\n");
    auto& w = open();
    import({makeFile("a.avi")});
    const QString before = records()[0]->Record().CommandTemplate;
    ASSERT_FALSE(before.isEmpty());
    // No selection differs from the heading row at index 0. With the heading the handler leaves
    // the templates alone and still stores the index; with -1 it ends in an error box.
    control<QComboBox>(w, "CmbVideoBeallitas")->setCurrentIndex(-1);
    pick(control<QComboBox>(w, "CbFps"), 2);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(ui::BoxKind::Error, boxes[0].kind);
    EXPECT_EQ(before, records()[0]->Record().CommandTemplate);
    // The failure left the handler before the store.
    EXPECT_EQ(QString(), IniFile(iniPath()).ReadString("Settings", "CbFps->ItemIndex", ""));
}

TEST_F(OptionHandlers, TypingStoresAfterEveryKeystroke) {
    auto& w = open();
    // After a first start the box holds "0", so without clearing it the first stored text would be
    // "0/".
    control<QLineEdit>(w, "TeMyVideoDir")->clear();
    QStringList stored;
    for (const char* key : {"/", "o", "u", "t"}) {
        control<QLineEdit>(w, "TeMyVideoDir")->insert(QString::fromLatin1(key));
        // The file is read after each single insert, so a store put off until the typing ends
        // would fail the comparison.
        stored << IniFile(iniPath()).ReadString("Settings", "TeMyVideoDir->Text", "");
    }
    EXPECT_EQ(QStringList({"/", "/o", "/ou", "/out"}), stored);
}

TEST_F(OptionHandlers, OutputFolderChoiceStoresOnlyAChange) {
    auto& w = open();
    control<orv::RadioGroup>(w, "RbKonvertaltMappa")->Item(1)->click();
    EXPECT_EQ(QStringLiteral("1"),
              IniFile(iniPath()).ReadString("Settings", "RbKonvertaltMappa->ItemIndex", ""));
    // With the file gone, any later write would create it again. Its absence after the second
    // click therefore proves that choosing the item already chosen stores nothing.
    QFile::remove(iniPath());
    control<orv::RadioGroup>(w, "RbKonvertaltMappa")->Item(1)->click();
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(OptionHandlers, FolderPicker) {
    auto& w = open();
    // The first choice is set explicitly, so that the check after the click can show that picking
    // a folder does not switch the group to the other one.
    control<orv::RadioGroup>(w, "RbKonvertaltMappa")->SetItemIndex(0);
    nextFolder = QStringLiteral("/srv/videók");
    control<QPushButton>(w, "Button5")->click();
    EXPECT_EQ(QStringLiteral("/srv/videók"), control<QLineEdit>(w, "TeMyVideoDir")->text());
    EXPECT_EQ(QStringLiteral("/srv/videók"),
              IniFile(iniPath()).ReadString("Settings", "TeMyVideoDir->Text", ""));
    EXPECT_EQ(0, control<orv::RadioGroup>(w, "RbKonvertaltMappa")->ItemIndex());

    // The same folder again is stored once more; cancelling stores nothing.
    QFile::remove(iniPath());
    // The box already holds this folder, so its text does not change. The store must therefore not
    // depend on a change of the text.
    control<QPushButton>(w, "Button5")->click();
    EXPECT_TRUE(QFile::exists(iniPath()));
    QFile::remove(iniPath());
    // An empty nextFolder stands for a cancelled folder dialog.
    nextFolder.reset();
    control<QPushButton>(w, "Button5")->click();
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(OptionHandlers, UnwritableSettingsFileKeepsTheChoice) {
    auto& w = open();
    import({makeFile("a.avi")});
    QFile::remove(iniPath());
    // A directory under the settings file's name makes every write fail, whatever rights the test
    // runs with. The file written at start-up has to be removed first, or mkdir would fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("konverter.ini")));
    pick(control<QComboBox>(w, "CmbVideoBeallitas"), 3);
    pick(control<QComboBox>(w, "CbFps"), 1);
    // Each of the two picks reports its own failure, and the first does not keep the second from
    // running.
    ASSERT_EQ(2u, boxes.size());
    for (const Box& box : boxes) {
        EXPECT_EQ(ui::BoxKind::Error, box.kind);
        EXPECT_EQ(QStringLiteral("Unable to write to ") + iniPath() + QLatin1Char('.'), box.text);
    }
    EXPECT_EQ(3, control<QComboBox>(w, "CmbVideoBeallitas")->currentIndex());
    // The templates are rebuilt before the index is stored, so the new rate, entry 1 with 14.985,
    // is in the command although the write failed.
    EXPECT_TRUE(records()[0]->Record().CommandTemplate.contains(QStringLiteral("-r 14.985")));
}

// The bars' counter shows 0 first, runs to 50, then from 1 to 50 again.
TEST(BusyAnimation, CounterRunsToFiftyThenStartsAgainAtOne) {
    BusyCounter counter;
    std::vector<int> shown;
    // 53 calls cover the first run of 51 values, 0 to 50, and two more after the wrap. The call
    // after 50 gives 1, so 0 is shown only once.
    for (int i = 0; i < 53; ++i)
        shown.push_back(counter.Next());
    EXPECT_EQ(0, shown[0]);
    EXPECT_EQ(50, shown[50]);
    EXPECT_EQ(1, shown[51]);
    EXPECT_EQ(2, shown[52]);
    // Last() repeats the value of the latest Next() without moving the counter on.
    EXPECT_EQ(2, counter.Last());
}

// One ticker for every record: it runs while some record is busy, and a row
// given to a busy record goes on with the count where it stands.
TEST(BusyAnimation, OneTickerRunsWhileAnyRecordIsBusy) {
    // The list is declared before the ticker and the row that are given it. Locals are destroyed
    // in reverse order, so it outlives both.
    RecordList records;
    records.Add({QStringLiteral("a.avi"), QStringLiteral("/v/a.avi"), QStringLiteral("1")}, 0);
    records.Add({QStringLiteral("b.avi"), QStringLiteral("/v/b.avi"), QStringLiteral("1")}, 0);
    BusyTicker ticker(records);
    EXPECT_FALSE(ticker.Running());
    records.SetBusy(0, true);
    EXPECT_TRUE(ticker.Running());
    // Record 1 becomes busy before record 0 ends, so some record is busy throughout and the ticker
    // must not stop in between.
    records.SetBusy(1, true);
    records.SetBusy(0, false);
    EXPECT_TRUE(ticker.Running());

    TFrKezelorekordF row;
    // Record 1 is busy when the row is bound to it, so the bar starts at the step passed in, 7,
    // and not at 0.
    row.Bind(&records, 1, 7);
    EXPECT_EQ(7, row.Control<QProgressBar>("ProgressBar1")->value());
    row.ShowBusyStep(8);
    EXPECT_EQ(8, row.Control<QProgressBar>("ProgressBar1")->value());
    // Record 1 is the only one still busy. The index -1 does not name it, yet the call must end
    // its busy state: the bar goes back to 0 and the ticker stops.
    records.SetBusy(-1, false);
    row.Show(RecordChange::Busy);
    EXPECT_EQ(0, row.Control<QProgressBar>("ProgressBar1")->value());
    EXPECT_FALSE(ticker.Running());
}

TEST(RecordFrame, LayoutDepthAndFields) {
    TFrKezelorekordF f;
    for (QPushButton* b :
         {f.Control<QPushButton>("BtBelenez"), f.Control<QPushButton>("BtDelRecord"),
          f.Control<QPushButton>("BtKonvertal")}) {
        // Walking up four parents from each button must end at the frame itself, so an extra or
        // missing container between them fails here.
        QWidget* p = b;
        for (int i = 0; i < 4; ++i)
            p = p->parentWidget();
        EXPECT_EQ(&f, p);
    }
    EXPECT_EQ(QStringLiteral("belenéz / stop"), f.Control<QPushButton>("BtBelenez")->text());
    EXPECT_EQ(QStringLiteral("törli a  listából"), f.Control<QPushButton>("BtDelRecord")->text());
    EXPECT_EQ(QStringLiteral("konvertálás"), f.Control<QPushButton>("BtKonvertal")->text());
    // The bar's maximum matches the highest value BusyCounter gives, so the count fills the bar
    // exactly before it starts again.
    EXPECT_EQ(50, f.Control<QProgressBar>("ProgressBar1")->maximum());
    EXPECT_TRUE(f.Control<QLabel>("Image1")->isHidden());
    EXPECT_FALSE(f.Record().Converted);
    EXPECT_EQ(91, f.maximumHeight());
}

TEST(AboutWindow, TextLineByLine) {
    Tabout_f about;
    const QStringList lines =
        control<QTextEdit>(about, "RichEdit1")->toPlainText().split(QLatin1Char('\n'));
    // The checks below index up to lines[21], so a wrong count has to end the test. split keeps
    // empty parts, and the text's final line break gives the empty 22nd line.
    ASSERT_EQ(22, lines.size());
    EXPECT_EQ(QStringLiteral("Orvanto azzal a céllal jött létre, hogy videó tartalmakat lehessen "
                             "átkonvertálni más "),
              lines[0]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("helyezni.  A program")));
    EXPECT_TRUE(lines[1].endsWith(QLatin1Char(' ')));
    EXPECT_EQ(QStringLiteral("Köszönetnyilvánítás:"), lines[9]);
    EXPECT_EQ(QStringLiteral("keresztül"), lines[18]);
    EXPECT_TRUE(lines[14].startsWith(QStringLiteral("Weboldaluk: ")));
    EXPECT_TRUE(lines[21].isEmpty());
    EXPECT_EQ(QStringLiteral("About Orvanto"), about.windowTitle());
    EXPECT_FALSE(control<QTextEdit>(about, "RichEdit1")->isReadOnly());
}

TEST(VisualStyle, FoundByNameWithoutRegardToCase) {
    std::vector<QString> errors;
    Application application(QStringLiteral("Orvanto"));
    ui::DialogService dialogs(application);
    // The replacement collects the message text instead of opening a box that would wait for a
    // user. It holds errors by reference, so errors is declared before dialogs and outlives it.
    dialogs.box = [&](ui::BoxKind, const QString&, const QString& text) { errors.push_back(text); };
    EXPECT_TRUE(StyleManager::StyleNames().contains(QStringLiteral("Ruby Graphite")));
    EXPECT_TRUE(StyleManager::TrySetStyle(QStringLiteral("ruby GRAPHITE"), &dialogs));
    EXPECT_FALSE(StyleManager::TrySetStyle(QStringLiteral("Emerald"), &dialogs));
    qApp->setStyleSheet(QString());
    // Exactly one message is expected, so the style that was found, despite the different case,
    // must have reported nothing.
    EXPECT_EQ(std::vector<QString>{QStringLiteral("Style 'Emerald' not found")}, errors);
}

} // namespace
