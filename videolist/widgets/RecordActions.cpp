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
        const ChildCommand command = PreviewCommand(
            ExeDir, static_cast<qint64>(record->PnVidDis->winId()), record->SourcePath);
        if (m_runner.IsRunning()) {
            m_runner.StopChild();
            m_runner.ChildProcess().dwThreadId = 0;
            Konvertal->setEnabled(true);
            return;
        }
        Konvertal->setEnabled(false);
        MemoOutput output(record->log);
        RunEnd end;
        m_runner.RunCaptured(command, &output, &end);
        Konvertal->setEnabled(true);
        if (end.kind == RunEnd::Kind::NotStarted)
            AppendLine(record->log, DescribeRunEnd(end, command.program));
    }
}

} // namespace orv
