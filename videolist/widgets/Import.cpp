// The import of videos into the list.
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Frmkonverter.h"
#include "platform/Paths.h"
#include "videolist/ImportFilter.h"
#include "videolist/SizeText.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace orv {

void TFrmkonverter_f::ToolButton1Click() {
    const auto files = ui::RunOpenDialog({this, ImportDialogFilter()});
    if (!files)
        return;
    // The new rows join a list that is out of sight meanwhile: a row shown in
    // a shown list lays the whole list out again, a long import would do
    // that once a row. The list is shown again, laid out once, before anything
    // is painted.
    const bool listShown = !m_listArea->isHidden();
    m_listArea->hide();
    const auto showList = qScopeGuard([this, listShown] {
        if (listShown)
            m_listArea->show();
    });
    for (const QString& path : *files) {
        if (path.isEmpty() || !FileExists(path))
            continue;
        TVideoReszletek details;
        details.FileName = ExtractFileName(path);
        details.FullPath = path;
        // A file we may not open still has a size on record.
        details.SizeText = SizeText(FileLength(path).value_or(QFileInfo(path).size()));
        ListabaPakol(details);
    }
    BuildCommandTemplates();
}

void TFrmkonverter_f::ListabaPakol(const TVideoReszletek& details) {
    auto* frame = new TFrKezelorekordF(nullptr, TFrKezelorekordF::Controls::Later);
    frame->setObjectName(QStringLiteral("Frmppnl") + QString::number(FrameCounter));
    ++FrameCounter;
    frame->setParent(m_listArea);
    insertRecordRow(frame);
    connect(frame, &TFrKezelorekordF::buttonClicked, this,
            [this](QPushButton* button) { RunGuarded([this, button] { PanelClick(button); }); });
    frame->SetDetails(details);
    frame->SourcePath = details.FullPath;
    frame->show();
    scheduleRowControls();
}

} // namespace orv
