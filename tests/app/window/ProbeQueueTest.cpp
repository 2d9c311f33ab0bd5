// The queue with a probe before each encoder: the probe's answer shapes the
// encoder's arguments or refuses the source, a stop during the probe starts
// no encoder, an exit code 0 counts only for a whole output, and a failure's
// reason is the encoder's first error line, whichever chunk it came in.
// ffprobe (and, where its output matters, ffmpeg) are small shell scripts.
#include "app/window/WindowFixture.h"

#include "conversion/ConversionCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace orv;

namespace {

class ProbeQueue : public FakeToolsFixture {
protected:
    void SetUp() override {
        FakeToolsFixture::SetUp();
        recorded = dir.filePath("args");
        script("--record " + recorded);
    }
    // A program of the test's folder that runs this shell text; "$last" is
    // its last argument (the encoder's output).
    void shellTool(const char* name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        ASSERT_TRUE(testsupport::writeAll(path, "#!/bin/sh\nfor last in \"$@\"; do :; done\n" +
                                                    body + "\n"));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // ffprobe answers with this JSON.
    void probeAnswer(const QByteArray& json) {
        shellTool("ffprobe", "cat <<'EOF'\n" + json + "\nEOF");
    }

    static QString reasonLineOf(const TFrKezelorekordF* record) {
        const QString log = record->Control<QPlainTextEdit>("log")->toPlainText();
        return log.mid(log.lastIndexOf(u'\n') + 1);
    }
    // Convert the newest record; its log's last line.
    QString convert() {
        auto* r = records().last();
        control<QToolButton>(*window, "Konvertal")->click();
        EXPECT_TRUE(waitFor([&] { return batchDone(); }));
        return reasonLineOf(r);
    }
    bool batchDone() const {
        return allConverted() && control<QToolButton>(*window, "Konvertal")->isEnabled();
    }

    // The encoder's recorded arguments (without its own path), the output
    // named "OUTPUT"; nothing when it did not run.
    QStringList encoderArguments() {
        if (!QFile::exists(recorded))
            return {};
        QStringList argv = QString::fromUtf8(testsupport::readAll(recorded)).split(QChar(0));
        argv.removeLast(); // after the last zero byte
        argv.removeFirst();
        argv.last() = QStringLiteral("OUTPUT");
        QFile::remove(recorded);
        return argv;
    }

    QString recorded;
};

QByteArray answer(const char* video, const char* audio, const char* duration = "1.0") {
    QByteArray streams;
    if (*video)
        streams += QByteArray(R"({"codec_type":"video","codec_name":"h264",)") + video + "}";
    if (*audio)
        streams += QByteArray(streams.isEmpty() ? "" : ",") +
                   R"({"codec_type":"audio","codec_name":"aac",)" + audio + "}";
    return R"({"streams":[)" + streams + R"(],"format":{"duration":")" + duration + "\"}}";
}

TEST_F(ProbeQueue, TheAnswerShapesTheArgumentsOrRefusesTheSource) {
    const char* even = R"("width":320,"height":240,"pix_fmt":"yuv420p")";
    const char* odd = R"("width":321,"height":241,"pix_fmt":"yuv420p")";
    const char* deep = R"("width":320,"height":240,"pix_fmt":"yuv420p10le")";
    const char* sound = R"("sample_rate":"44100","channels":2)";
    const QStringList pad = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
    struct Case {
        const char* what;
        int preset;
        std::optional<QByteArray> answer; // nothing: no ffprobe at all
        QStringList inserted;             // before the output
        const char* refused;              // the reason line, and no encoder
    };
    const Case cases[] = {
        {"no probe", 4, std::nullopt, {}, nullptr},
        {"an unusable answer", 4, QByteArray("not JSON"), {}, nullptr},
        {"an ordinary source", 4, answer(even, sound), {}, nullptr},
        {"odd size, h.264", 4, answer(odd, sound), pad, nullptr},
        {"odd size, MPEG-4", 3, answer(odd, sound), {}, nullptr},
        {"10-bit, h.264", 8, answer(deep, sound), {"-pix_fmt", "yuv420p"}, nullptr},
        {"no audio, audio only", 15, answer(even, ""), {}, "Hiba: a fájlban nincs hang"},
        {"nothing readable", 3, answer("", ""), {}, "Hiba: a fájlban nincs olvasható kép és hang."},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath("ffprobe"));
        control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(c.preset);
        import({makeFile(QStringLiteral("%1.avi").arg(records().size()))});
        // What the encoder gets without a probe, for the comparison.
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return batchDone(); }));
        const QStringList plain = encoderArguments();
        ASSERT_FALSE(plain.isEmpty());

        if (c.answer)
            probeAnswer(*c.answer);
        records().last()->Control<QPushButton>("BtKonvertal")->click();
        ASSERT_TRUE(waitFor([&] { return batchDone(); }));
        const QString reason = reasonLineOf(records().last());
        const QStringList arguments = encoderArguments();
        if (c.refused) {
            EXPECT_EQ(QStringList(), arguments);
            EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.refused))) << reason.toStdString();
            EXPECT_FALSE(records().last()->Record().ShowsSuccess());
            continue;
        }
        QStringList expected = plain;
        for (const QString& a : c.inserted)
            expected.insert(expected.size() - 1, a);
        EXPECT_EQ(expected.join(u'|').toStdString(), arguments.join(u'|').toStdString());
        EXPECT_TRUE(records().last()->Record().ShowsSuccess()) << reason.toStdString();
        EXPECT_EQ(c.answer && c.answer->startsWith('{'),
                  records().last()->Record().media.has_value());
    }
}

// Abort and leaving during the probe stop it, and no encoder starts.
TEST_F(ProbeQueue, AStopDuringTheProbeStartsNoEncoder) {
    const QString probing = dir.filePath("probing");
    shellTool("ffprobe", "touch '" + probing.toUtf8() + "'; exec sleep 30");
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leaving" : "abort");
        QFile::remove(probing);
        openWith({"A.avi"});
        testsupport::when(
            window.get(), [&] { return QFile::exists(probing); },
            [&] {
                (leave ? control<QToolButton>(*window, "ToolButton4")
                       : control<QToolButton>(*window, "ToolButton2"))
                    ->click();
            });
        QElapsedTimer t;
        t.start();
        control<QToolButton>(*window, "Konvertal")->click();
        ASSERT_TRUE(waitFor([&] { return allConverted(); }));
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_FALSE(QFile::exists(recorded));
        EXPECT_EQ(QStringLiteral(u"Megszakítva: a programot a felhasználó leállította."),
                  reasonLineOf(records()[0]));
        EXPECT_FALSE(window->Children().AnyRunning());
        EXPECT_EQ(QStringList(), testsupport::workFilesBeside(dir.filePath("A.aviTo.mp4")));
    }
}

TEST_F(ProbeQueue, AnExitCodeZeroCountsOnlyForAWholeOutput) {
    const QByteArray status = "printf 'frame=  20 fps=0.0 q=2.0 size=  1kB time=%s bitrate=1\\r' ";
    struct Case {
        const char* what;
        std::optional<QByteArray> declared; // by the probe; nothing: no probe
        QByteArray encoder;                 // what the encoder does
        bool sizeLimit;                     // the largest output size is chosen (50 MB)
        bool success;
    };
    const QByteArray duration = "printf '  Duration: 00:00:03.00, start: 0.000000\\n'; ";
    const Case cases[] = {
        {"whole, length from the probe", "3.0", status + "00:00:02.96", false, true},
        {"90 %", "3.0", status + "00:00:02.70", false, true},
        {"half, length from the probe", "3.0", status + "00:00:01.50", false, false},
        {"half, length from the encoder", std::nullopt, duration + status + "00:00:01.50", false,
         false},
        {"no length anywhere", std::nullopt, status + "00:00:01.50", false, true},
        {"stopped by the size limit", "3.0",
         status + "00:00:01.50; head -c 52428800 /dev/zero > \"$last\"", true, true},
        {"short, the limit not reached", "3.0", status + "00:00:01.50; echo x > \"$last\"", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath("ffprobe"));
        if (c.declared)
            probeAnswer(answer(R"("width":320,"height":240)", "", c.declared->constData()));
        shellTool("ffmpeg", c.encoder);
        openWith({"A.avi"});
        control<QComboBox>(*window, "CbDaeabol")->setCurrentIndex(c.sizeLimit ? 1 : 0);
        emit control<QComboBox>(*window, "CbDaeabol")
            ->activated(control<QComboBox>(*window, "CbDaeabol")->currentIndex());
        const QString reason = convert();
        const QString output = dir.filePath("A.aviTo.mp4");
        EXPECT_EQ(c.success, records()[0]->Record().ShowsSuccess()) << reason.toStdString();
        EXPECT_EQ(c.success, QFile::exists(output));
        EXPECT_EQ(QStringList(), testsupport::workFilesBeside(output));
        if (!c.success) {
            EXPECT_TRUE(reason.startsWith(QStringLiteral(u"Hiba: a fájl hamarabb véget ér")))
                << reason.toStdString();
        }
        QFile::remove(output);
    }
}

// The row shows only the encoder's latest chunk; the reason still names the
// first error, which came long before, whether the encoder exits with a code
// or is killed.
TEST_F(ProbeQueue, TheFirstErrorLineIsTheReasonWhateverCameAfter) {
    const QByteArray errors = "printf 'av_interleaved_write_frame(): No space left on device\\n'; "
                              "i=0; while [ $i -lt 300 ]; do printf 'Error writing packet %d\\n' "
                              "$i; i=$((i+1)); done; ";
    struct Case {
        const char* what;
        QByteArray end;
        const char* starts;
        const char* holds;
    };
    const Case cases[] = {
        {"exit code", "exit 1", "Hiba: nincs elég hely a lemezen.", "1 kilépési kóddal"},
        {"killed", "kill -9 $$", "Hiba: a program a(z) 9. jelzéssel állt le.",
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shellTool("ffmpeg", errors + c.end);
        openWith({"A.avi"});
        const QString reason = convert();
        const QString log = records()[0]->Control<QPlainTextEdit>("log")->toPlainText();
        EXPECT_FALSE(
            log.left(log.size() - reason.size()).contains(QStringLiteral("No space left")));
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.starts))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.holds))) << reason.toStdString();
    }
}

// The arguments added for the source count towards the bound of the command
// line: a command that fits as the template makes it may not fit with them.
TEST_F(ProbeQueue, AddedArgumentsCountTowardsTheCommandLineBound) {
    const QString source = makeFile("A.avi");
    open();
    control<QComboBox>(*window, "CmbVideoBeallitas")->setCurrentIndex(4);
    import({source});
    const QString commandTemplate = records()[0]->Record().CommandTemplate;
    // The command line as the runner measures it, for an output folder.
    auto length = [&](const QString& folder) {
        const QString text =
            u' ' + CommandText(commandTemplate, source, folder + "/A.aviTo.mp4") + u' ';
        return (u'"' + dir.filePath("ffmpeg") + "\" " + text).toUtf8().size();
    };
    // A folder that leaves 10 bytes of the 999: segments of "/oo..." (a
    // segment adds its length and one), none longer than 200.
    QString folder = dir.path();
    for (qsizetype left = 989 - length(folder); left > 0;) {
        qsizetype segment = std::min<qsizetype>(200, left - 1);
        if (left - (segment + 1) == 1)
            --segment;
        folder += u'/' + QString(segment, u'o');
        left -= segment + 1;
    }
    ASSERT_EQ(989, length(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    control<orv::RadioGroup>(*window, "RbKonvertaltMappa")->SetItemIndex(1);
    control<QLineEdit>(*window, "TeMyVideoDir")->setText(folder);

    const char* sound = R"("sample_rate":"44100","channels":2)";
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd size: padding added" : "even size: nothing added");
        probeAnswer(
            answer(odd ? R"("width":321,"height":241)" : R"("width":320,"height":240)", sound));
        records()[0]->Control<QPushButton>("BtKonvertal")->click();
        ASSERT_TRUE(waitFor([&] { return batchDone(); }));
        EXPECT_EQ(!odd, !encoderArguments().isEmpty());
        const QString reason = reasonLineOf(records()[0]);
        EXPECT_EQ(odd, reason.contains(QStringLiteral("999"))) << reason.toStdString();
    }
}

} // namespace
