// The three buttons of every record: remove, convert this one, preview.
#include "app/Frmkonverter.h"
#include "conversion/widgets/MemoOutput.h"
#include "videolist/PreviewCommand.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QPushButton>

namespace orv {

void TFrmkonverter_f::PanelClick(QObject* sender) {
    if (!sender || qstrcmp(sender->metaObject()->className(), "QPushButton") != 0)
        return;
    auto* button = static_cast<QPushButton*>(sender);
    // The record is four parents up: button, button column, left side,
    // background panel, frame.
    QWidget* owner = button;
    for (int i = 0; i < 4 && owner; ++i)
        owner = owner->parentWidget();
    auto* record = qobject_cast<TFrKezelorekordF*>(owner);
    if (!record)
        return;

    const QString name = button->objectName();
    if (name == QLatin1String("BtDelRecord")) {
        record->hide();
        record->Converted = true;
    } else if (name == QLatin1String("BtKonvertal")) {
        record->Converted = false;
        SelectedRecord = record->objectName();
        record->Image1->hide();
        KonvertalClick();
    } else if (name == QLatin1String("BtBelenez")) {
        // winId() makes the panel a native window, and its ancestors with
        // it: the X server then clips the player's picture to the list's
        // viewport when the row scrolls. A native panel under alien ancestors
        // is not clipped, and ends up drawn over the rest of the window.
        const ChildCommand command = PreviewCommand(
            ExeDir, static_cast<qint64>(record->PnVidDis->winId()), record->SourcePath);
        if (m_runner.IsRunning()) {
            m_runner.StopChild();
            m_runner.ChildProcess().dwThreadId = 0;
            Konvertal->setEnabled(true);
            return;
        }
        Konvertal->setEnabled(false);
        RunEnd end;
        {
            // Gone before the reason is added below what the player wrote.
            MemoOutput output(record->log);
            m_runner.RunCaptured(command, &output, &end);
        }
        Konvertal->setEnabled(true);
        // The player's last picture stays in the panel until we paint it.
        record->PnVidDis->update();
        if (end.kind == RunEnd::Kind::NotStarted)
            AppendLine(record->log, DescribeRunEnd(end, command.program));
    }
}

} // namespace orv
