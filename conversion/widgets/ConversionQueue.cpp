// The conversion queue: one step converts one record; the toolbar's button
// runs the steps as a batch, newest record first; the abort stops it.
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Frmkonverter.h"
#include "conversion/ConversionCommand.h"
#include "conversion/widgets/MemoOutput.h"
#include "platform/NarrowText.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QTimer>

namespace orv {

namespace {
// Byte bounds of the encoder's path and of its argument text.
constexpr std::size_t kEncoderPathBytes = 199;
constexpr std::size_t kArgumentTextBytes = 1999;
} // namespace

void TFrmkonverter_f::KonvertalClick() {
    placeBackground(PnAlso);
    if (CmbVideoBeallitas->currentIndex() == 0) {
        ui::ShowMessage(QStringLiteral("Videó kodek nem lett kiválasztva"));
        return;
    }

    // The records present now are locked while the step runs; records
    // imported meanwhile keep their buttons.
    SetRecordButtonsEnabled(false);
    // The last record not yet converted, unless a record was named.
    const QList<TFrKezelorekordF*> records = Records();
    TFrKezelorekordF* chosen = nullptr;
    for (TFrKezelorekordF* record : records)
        if (!record->Converted)
            chosen = record;
    for (TFrKezelorekordF* record : records)
        if (record->objectName() == SelectedRecord)
            chosen = record;
    if (!chosen) {
        SetRecordButtonsEnabled(true);
        return;
    }

    try {
        convertRecord(chosen);
    } catch (...) {
        // Never leave the list locked behind a failure.
        SetRecordButtonsEnabled(true);
        throw;
    }

    SetRecordButtonsEnabled(true);
    bool waiting = false;
    for (TFrKezelorekordF* record : Records())
        waiting = waiting || !record->Converted;
    if (waiting) {
        // The next step runs after this one has returned, never inside it.
        if (SelectedRecord.isEmpty() && !Application::instance().Terminated())
            QTimer::singleShot(0, this, Guarded([this] { KonvertalClick(); }));
    } else {
        placeBackground(ScrollBox1->viewport());
    }
    SelectedRecord.clear();
}

void TFrmkonverter_f::convertRecord(TFrKezelorekordF* record) {
    record->EnsureUi();
    const QString extension = ChosenPreset().OutputExtension;
    ChildCommand command;
    command.program = ExeDir + QStringLiteral("ffmpeg");
    const QString folder =
        OutputFolder(RbKonvertaltMappa->ItemIndex(), record->SourcePath, TeMyVideoDir->text());
    const QString output = OutputPath(folder, record->SourcePath, extension);
    command.argumentText = QLatin1Char(' ') +
                           CommandText(record->CommandTemplate, record->SourcePath, output) +
                           QLatin1Char(' ');
    command.arguments = ArgumentVector(record->CommandTemplate, record->SourcePath, output);

    if (m_runner.IsRunning()) {
        // Another run is going on (a preview, or a step waiting for its
        // encoder): stop it and convert nothing now.
        m_runner.StopChild();
        m_runner.ChildProcess().dwThreadId = 0;
        return;
    }

    record->StartProgress();
    RunEnd end;
    bool pathFits = false, argumentsFit = false;
    Narrow(command.program, kEncoderPathBytes, &pathFits);
    Narrow(command.argumentText, kArgumentTextBytes, &argumentsFit);
    if (pathFits && argumentsFit) {
        MemoOutput output(record->log);
        m_runner.RunCaptured(command, &output, &end);
    } else {
        end.kind = RunEnd::Kind::NotStarted;
        end.commandTooLong = true;
    }
    m_runner.ChildProcess().dwThreadId = 0;
    record->Converted = true;
    const bool success = end.kind == RunEnd::Kind::Exited && end.code == 0;
    record->ShowResultPicture(success);
    AppendLine(record->log, DescribeRunEnd(end, command.program));
    record->KeszProgress();
}

void TFrmkonverter_f::ToolButton2Click() {
    m_runner.StopChild();
    SelectedRecord = QStringLiteral("stop");
    SetRecordButtonsEnabled(true);
    for (TFrKezelorekordF* record : Records())
        record->KeszProgress();
}

} // namespace orv
