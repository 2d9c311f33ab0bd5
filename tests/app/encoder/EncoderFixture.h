#pragma once
// A main window whose encoder is the system's real ffmpeg, and small video
// clips made by ffmpeg itself for it to convert.
#include "app/window/WindowFixture.h"

#include <QMap>
#include <QString>
#include <QStringList>

class EncoderFixture : public WindowFixture {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A copy of the one-second test clip under this name in the test's folder
    // (or in the given folder).
    QString makeClip(const QString& name, const QString& folder = {});

    bool batchDone() const {
        return allConverted() && control<QToolButton>(*window, "Konvertal")->isEnabled();
    }

    // Choose a preset as the user does: the list's index and its handler.
    void choosePreset(int index);
    // Choose an option list's entry by its text, as the user does.
    static void chooseEntry(QComboBox* list, const QString& text);

    // The streams of a media file as ffprobe names them: codec type ->
    // codec names in the file's order. Empty when ffprobe cannot read it.
    static QMap<QString, QStringList> streams(const QString& file);

    // A failed run's log: the encoder's latest output, then one line of the
    // program's own about how the run ended.
    static QString reasonLine(const orv::TFrKezelorekordF* record);
    // Whether the encoder's part of the log ends with this line. The log
    // holds only the encoder's last chunk of output, which may begin inside
    // the line: then that piece must be the line's end.
    static testing::AssertionResult encoderEndedWith(const orv::TFrKezelorekordF* record,
                                                     const QString& line);

    static QString ffmpeg;
    static QString ffprobe;
    static QString clipPath; // the generated source clip
};
