#pragma once
// The file dialogs as the styled program shows them: every button and the
// list of file types at least one line of their text high, each dialog on
// its own and after the other has been open. Shared by the tests at scale 1
// and at scale 2.
#include "common/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/ProgramFont.h"
#include "ui/StyleManager.h"
#include "videolist/ImportFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dialogfit {

using MakeDialog = std::function<std::unique_ptr<QFileDialog>()>;

inline std::unique_ptr<QFileDialog> folderPicker() {
    return orv::ui::MakeFolderDialog(nullptr, QStringLiteral(u"Könyvtár választás"));
}

inline std::unique_ptr<QFileDialog> importDialog() {
    return orv::ui::MakeOpenDialog(
        {nullptr, orv::ImportDialogFilter(), orv::ImportDialogTypeName()});
}

// Shows the dialog and checks its buttons and its list of file types.
inline void checkFits(const MakeDialog& make, const char* which) {
    SCOPED_TRACE(which);
    const auto dialog = make();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
    QList<QWidget*> controls;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible())
            controls << b;
    ASSERT_GE(controls.size(), 2) << "the dialog's buttons";
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    if (types->isVisible())
        controls << types;
    for (QWidget* c : controls) {
        const int line = c->fontMetrics().height();
        EXPECT_GE(c->height(), line)
            << c->objectName().toStdString() << " " << c->property("text").toString().toStdString()
            << " is " << c->width() << " x " << c->height();
    }
    dialog->reject();
}

// The cases: each dialog alone, and each after the other.
inline void checkDialogsFit() {
    orv::UseProgramFont();
    orv::StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
    const struct {
        const char* what;
        MakeDialog first;
        const char* firstName;
        MakeDialog second;
        const char* secondName;
    } cases[] = {
        {"the folder picker, then the import dialog", folderPicker, "the folder picker",
         importDialog, "the import dialog"},
        {"the import dialog, then the folder picker", importDialog, "the import dialog",
         folderPicker, "the folder picker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        checkFits(c.first, c.firstName);
        checkFits(c.second, c.secondName);
    }
    qApp->setStyleSheet(QString());
}

} // namespace dialogfit
