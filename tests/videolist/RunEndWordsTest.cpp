// How a run ended, in the row's words: every fact the lower layers report
// becomes its line, and the log shows the run's output with the lines of
// the ends that followed it.
#include "platform/QtPrinters.h"
#include "records/RecordList.h"
#include "videolist/RowTexts.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Builds run ends as the lower layers would report them and compares the words made from them with
// the Hungarian lines a user reads. The helpers either make a report or take one by value, fill in
// the fields one kind of end uses and return it, so calls can nest inside the table of cases. The
// table goes through RunEndLine; the second test puts such reports into a record's log with SetLog
// and EndLog and reads the result from LogShown. No process runs here: exit codes, signals and
// error numbers are plain values.
RunReport child(RunEnd::Kind kind, int code, const QString& program = u"/opt/o/ffmpeg"_s) {
    return RunReport::OfChild({kind, code, false}, program);
}

// An empty message is a case of its own: a failed encoder without words gets the closing sentence
// that it wrote no error message.
RunReport report(RunReport::Kind kind, const QString& message = {}) {
    RunReport r = RunReport::Of(kind);
    r.message = message;
    return r;
}

// The cause picks the sentence and the code is the program's exit code. Refused cases leave it at
// 0, and their lines mention no code.
RunReport with(RunReport r, FailureCause cause, int code = 0) {
    r.cause = cause;
    r.code = code;
    return r;
}

// Both lengths are in seconds, the one reached first and the one expected second; the lines name
// them in that order.
RunReport lengths(RunReport r, double have, double want) {
    r.have = have;
    r.want = want;
    return r;
}

// The code is a system error number here, not an exit code as in with(). It appears as text in
// parentheses after the path.
RunReport at(RunReport r, const QString& path, int code = 0) {
    r.path = path;
    r.code = code;
    return r;
}

// The expected text comes from the system the tests run on, since strerror's wording differs
// between C libraries and languages.
QString systemError(int code) {
    return QString::fromLocal8Bit(strerror(code));
}

} // namespace

TEST(RunEndWords, EveryEndHasItsLine) {
    // The third field outranks the kind: this NotStarted end with code 0 gets the line about 999
    // bytes, not the one about a program that is not found or cannot start.
    RunReport tooLong = RunReport::OfChild({RunEnd::Kind::NotStarted, 0, true}, u"/o/ffmpeg"_s);
    // OfChild takes only the end and the path, so the program's words are set afterwards. They
    // follow the signal's sentence.
    RunReport signalWithWords = child(RunEnd::Kind::Signaled, SIGKILL);
    signalWithWords.message = u"Killed by the OOM"_s;
    using K = RunReport::Kind;
    // An empty line stands for an end with nothing to tell. Lengths are shown with one decimal, so
    // 1.48 and 1.52 both read 1.5, and 30.04 reads 30.0.
    const struct {
        const char* what;
        RunReport end;
        QString line;
    } cases[] = {
        {"a whole run", RunReport(), {}},
        {"a player that ended", child(RunEnd::Kind::Exited, 0), {}},
        {"missing program", child(RunEnd::Kind::NotStarted, ENOENT, u"/o/mplayer"_s),
         u"Hiba: a program nem található: /o/mplayer"_s},
        {"empty path", child(RunEnd::Kind::NotStarted, ENOENT, {}),
         u"Hiba: a program nem található: "_s},
        {"not startable", child(RunEnd::Kind::NotStarted, EACCES, u"/o/ffmpeg"_s),
         u"Hiba: a program nem indítható: /o/ffmpeg ("_s + systemError(EACCES) + u')'},
        {"command too long", tooLong,
         u"Hiba: a parancssor hosszabb 999 bájtnál, a program nem indult el."_s},
        {"exit code", child(RunEnd::Kind::Exited, 255),
         u"Hiba: a program 255 kilépési kóddal ért véget."_s},
        {"signal", child(RunEnd::Kind::Signaled, SIGTERM),
         u"Hiba: a program a(z) 15. jelzéssel állt le."_s},
        {"signal after words", signalWithWords,
         u"Hiba: a program a(z) 9. jelzéssel állt le. A program üzenete: Killed by the OOM"_s},
        {"the user's stop", child(RunEnd::Kind::Stopped, SIGKILL),
         u"Megszakítva: a programot a felhasználó leállította."_s},
        {"damaged sound made silent", report(K::SoundSilenced),
         u"Figyelem: a forrás hangja sérült, a hibás részek helyén csend van."_s},
        {"no sound for sound alone", with(report(K::Refused), FailureCause::NoAudio),
         u"Hiba: a fájlban nincs hang, ezért csak hangot nem lehet kivenni belőle."_s},
        {"nothing to convert", with(report(K::Refused), FailureCause::NoStreams),
         u"Hiba: a fájlban nincs olvasható kép és hang."_s},
        {"encoder: a known cause",
         with(report(K::EncoderFailed, u"No space left on device"_s), FailureCause::DiskFull, 1),
         u"Hiba: nincs elég hely a lemezen. (A program 1 kilépési kóddal ért véget.)"_s},
        {"encoder: its own words",
         with(report(K::EncoderFailed, u"width not divisible by 2"_s), FailureCause::EncoderError,
              1),
         u"Hiba: a konvertálás nem sikerült. A program üzenete: width not divisible by 2 (A "
         u"program 1 kilépési kóddal ért véget.)"_s},
        {"encoder: silent", with(report(K::EncoderFailed), FailureCause::EncoderError, 3),
         u"Hiba: a konvertálás nem sikerült. (A program 3 kilépési kóddal ért véget.) A program "
         u"nem írt hibaüzenetet."_s},
        {"ends early", lengths(report(K::EndsEarly), 1.48, 3.0),
         u"Hiba: a fájl hamarabb véget ér, mint ahogy a hossza mondja (sérült vagy hiányos), a "
         u"kimenet nem teljes. (1.5 mp a jelzett 3.0 mp-ből.)"_s},
        {"short sound", lengths(report(K::SoundShort), 1.52, 3.0),
         u"Hiba: a kimenet hangja rövidebb a forrásénál: 1.5 mp a 3.0 mp-ből."_s},
        {"short picture", lengths(report(K::PictureShort), 2.0, 30.04),
         u"Hiba: a kimenet képe rövidebb a forrásénál: 2.0 mp a 30.0 mp-ből."_s},
        {"output is the source", at(report(K::OutputIsSource), u"/v/a.avi"_s),
         u"Hiba: a kimeneti fájl maga a forrásfájl, a konvertálás nem indult el: /v/a.avi"_s},
        {"output not made", at(report(K::OutputNotCreated), u"/ro/a.avi"_s, EROFS),
         u"Hiba: a kimeneti fájl nem hozható létre: /ro/a.avi ("_s + systemError(EROFS) + u')'},
        {"output not placed", at(report(K::OutputNotPlaced), u"/v/a.avi"_s, ENOENT),
         u"Hiba: a kész fájl nem tehető a helyére: /v/a.avi ("_s + systemError(ENOENT) + u')'},
        {"no preview", report(K::NoPreview, u"wayland"_s),
         u"Nincs előnézet: a lejátszó csak X11 ablakba tud rajzolni, a program pedig most X11 "
         u"nélkül fut (wayland). Az előnézethez X11 vagy XWayland kell."_s},
        {"the program's own failure", report(K::Failed, u"List index out of bounds (16)"_s),
         u"Hiba: List index out of bounds (16)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, RunEndLine(c.end));
        // Silent() has to agree with the text: it is true just for the ends whose line is empty,
        // here the whole run and the player that exited with 0.
        EXPECT_EQ(c.line.isEmpty(), c.end.Silent());
    }
}

// The log shows the latest output, then each end since, in turn; a new
// output starts afresh, and an end with nothing to tell adds no line.
TEST(RunEndWords, TheLogShowsTheOutputAndTheEndsAfterIt) {
    RecordList records;
    const int index = records.Add({u"a.avi"_s, u"/v/a.avi"_s, u"1 MB"_s}, 0);
    const RunReport stopped = child(RunEnd::Kind::Stopped, SIGKILL);
    const RunReport missing = child(RunEnd::Kind::NotStarted, ENOENT, u"/o/mplayer"_s);

    EXPECT_EQ(QString(), LogShown(records.At(index)));
    // With no output before it, the end's line stands alone, without a newline in front.
    records.EndLog(index, missing);
    EXPECT_EQ(u"Hiba: a program nem található: /o/mplayer"_s, LogShown(records.At(index)));

    // New output drops the end shown so far and clears logShowsEnd, so the missing player's line
    // is gone.
    records.SetLog(index, u"frame=  12 fps=25"_s);
    EXPECT_FALSE(records.At(index).logShowsEnd);
    EXPECT_EQ(u"frame=  12 fps=25"_s, LogShown(records.At(index)));
    records.EndLog(index, stopped);
    // This silent report stands between two that have lines; the expected text shows that it
    // leaves no blank line either.
    records.EndLog(index, RunReport());
    records.EndLog(index, missing);
    EXPECT_TRUE(records.At(index).logShowsEnd);
    EXPECT_EQ(u"frame=  12 fps=25\nMegszakítva: a programot a felhasználó leállította.\n"
              u"Hiba: a program nem található: /o/mplayer"_s,
              LogShown(records.At(index)));

    // The output and both end lines from before are replaced together.
    records.SetLog(index, u"frame=   1"_s);
    EXPECT_EQ(u"frame=   1"_s, LogShown(records.At(index)));
}
