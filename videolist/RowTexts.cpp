/*
 * Turns the facts in a VideoRecord and its RunReports into the Hungarian text the user reads or a
 * screen reader speaks. RunEndLine is the centre: it picks the wording by the report's kind, with
 * file-local helpers for child exits, causes and lengths, and LogShown, ResultAnnouncement and
 * ResultNotice build on its line. An empty string means there is nothing to tell, and those three
 * test for it before adding a separator. The functions keep no state of their own.
 */
#include "videolist/RowTexts.h"

#include "platform/ErrorText.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>

namespace orv {

namespace {

// A child's end: why it did not start, or how it stopped.
QString childEndLine(const RunEnd& end, const QString& program) {
    switch (end.kind) {
    case RunEnd::Kind::NotStarted:
        // Tested before the code, as this refusal has its own wording. Of the error codes, ENOENT
        // gets a plain "not found", and others quote the system's text in parentheses.
        if (end.commandTooLong)
            return QStringLiteral(
                u"Hiba: a parancssor hosszabb 999 bájtnál, a program nem indult el.");
        if (end.code == ENOENT)
            return QStringLiteral(u"Hiba: a program nem található: ") + program;
        return QStringLiteral(u"Hiba: a program nem indítható: ") + program + QLatin1String(" (") +
               SystemErrorText(end.code) + u')';
    case RunEnd::Kind::Exited:
        // A clean exit gives no line, which LogShown then leaves out of the log.
        if (end.code == 0)
            return QString();
        return QStringLiteral(u"Hiba: a program %1 kilépési kóddal ért véget.").arg(end.code);
    case RunEnd::Kind::Stopped:
        return QStringLiteral(u"Megszakítva: a programot a felhasználó leállította.");
    case RunEnd::Kind::Signaled:
        return QStringLiteral(u"Hiba: a program a(z) %1. jelzéssel állt le.").arg(end.code);
    }
    return QString();
}

// What each cause says.
struct CauseText {
    FailureCause cause;
    const char16_t* text;
};
// A new cause needs an entry here: causeLine leaves the text empty for a cause it does not find.
constexpr CauseText kCauseTexts[] = {
    {FailureCause::NoVideo, u"Hiba: a fájlban nincs olvasható videó."},
    {FailureCause::NoStreams, u"Hiba: a fájlban nincs olvasható kép és hang."},
    {FailureCause::NoAudio,
     u"Hiba: a fájlban nincs hang, ezért csak hangot nem lehet kivenni belőle."},
    {FailureCause::Damaged, u"Hiba: a fájl sérült vagy hiányos."},
    {FailureCause::EndsEarly, u"Hiba: a fájl hamarabb véget ér, mint ahogy a hossza mondja "
                              u"(sérült vagy hiányos), a kimenet nem teljes."},
    {FailureCause::DiskFull, u"Hiba: nincs elég hely a lemezen."},
    {FailureCause::EncoderError, u"Hiba: a konvertálás nem sikerült."},
};

// What the cause says ("Hiba: ..."), and a detail after it.
QString causeLine(FailureCause cause, const QString& detail = {}) {
    QString text;
    for (const CauseText& c : kCauseTexts)
        if (c.cause == cause)
            text = QString::fromUtf16(c.text);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    return text;
}

// An encoder that exited with a code other than 0: the cause its line
// stands for, else the line itself.
QString encoderFailureLine(const RunReport& end) {
    const QString code = QStringLiteral(u"(A program %1 kilépési kóddal ért véget.)").arg(end.code);
    // Without a message the cause is not looked at: the line gives the general encoder error, the
    // exit code and the remark that the program wrote nothing.
    if (end.message.isEmpty())
        return causeLine(FailureCause::EncoderError,
                         code + QStringLiteral(u" A program nem írt hibaüzenetet."));
    // EncoderError is the general cause, so the program's own message is quoted to tell the user
    // more. A more specific cause explains itself, and its line carries just the exit code.
    if (end.cause == FailureCause::EncoderError)
        return causeLine(end.cause,
                         QStringLiteral(u"A program üzenete: ") + end.message + u' ' + code);
    return causeLine(end.cause, code);
}

// "x mp a y mp-ből" with one decimal.
QString lengths(const QString& form, const RunReport& end) {
    // The first arg fills %1 with what there is, the second %2 with what was expected, so each
    // form must hold both markers in that sense. Lengths of 12.34 and 60 become "12.3" and "60.0".
    return form.arg(end.have, 0, 'f', 1).arg(end.want, 0, 'f', 1);
}

QString pathWithError(const QString& lead, const RunReport& end) {
    return lead + end.path + QLatin1String(" (") + SystemErrorText(end.code) + u')';
}

} // namespace

// The kind decides which fields count: child and path for ChildEnded, have and want for the three
// length kinds, path and code for an output not created or placed. A kind without a case falls
// through to the empty string.
QString RunEndLine(const RunReport& end) {
    switch (end.kind) {
    case RunReport::Kind::ChildEnded: {
        QString line = childEndLine(end.child, end.path);
        // A signal number says little by itself, so a message the program left is added; the other
        // child ends do not show it.
        if (end.child.kind == RunEnd::Kind::Signaled && !end.message.isEmpty())
            line += QStringLiteral(u" A program üzenete: ") + end.message;
        return line;
    }
    case RunReport::Kind::SoundSilenced:
        return QStringLiteral(
            u"Figyelem: a forrás hangja sérült, a hibás részek helyén csend van.");
    case RunReport::Kind::Refused:
        return causeLine(end.cause);
    case RunReport::Kind::EncoderFailed:
        return encoderFailureLine(end);
    case RunReport::Kind::EndsEarly:
        return causeLine(FailureCause::EndsEarly,
                         lengths(QStringLiteral(u"(%1 mp a jelzett %2 mp-ből.)"), end));
    case RunReport::Kind::SoundShort:
        return lengths(
            QStringLiteral(u"Hiba: a kimenet hangja rövidebb a forrásénál: %1 mp a %2 mp-ből."),
            end);
    case RunReport::Kind::PictureShort:
        return lengths(
            QStringLiteral(u"Hiba: a kimenet képe rövidebb a forrásénál: %1 mp a %2 mp-ből."), end);
    case RunReport::Kind::OutputIsSource:
        return QStringLiteral(u"Hiba: a kimeneti fájl maga a forrásfájl, a konvertálás nem "
                              u"indult el: ") +
               end.path;
    case RunReport::Kind::OutputNotCreated:
        return pathWithError(QStringLiteral(u"Hiba: a kimeneti fájl nem hozható létre: "), end);
    case RunReport::Kind::OutputNotPlaced:
        return pathWithError(QStringLiteral(u"Hiba: a kész fájl nem tehető a helyére: "), end);
    case RunReport::Kind::NoPreview:
        // For this kind the message holds the platform's name, not a sentence.
        return NoPreviewLine(end.message);
    case RunReport::Kind::Failed:
        return QStringLiteral(u"Hiba: ") + end.message;
    }
    return QString();
}

QString LogShown(const VideoRecord& record) {
    // With no ends recorded the output is returned unchanged.
    if (record.logEnds.empty())
        return record.logText;
    QStringList lines;
    // An empty output is skipped, so that the log does not open with a blank line; the ends follow
    // in their stored order.
    if (!record.logText.isEmpty())
        lines << record.logText;
    for (const RunReport& end : record.logEnds)
        if (const QString line = RunEndLine(end); !line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString NoPreviewLine(const QString& platformName) {
    return QStringLiteral("Nincs előnézet: a lejátszó csak X11 ablakba tud rajzolni, a program "
                          "pedig most X11 nélkül fut (%1). Az előnézethez X11 vagy XWayland "
                          "kell.")
        .arg(platformName);
}

QString DetailsName() {
    return QStringLiteral(u"A videó adatai");
}

QString BusyBarName(const QString& fileName) {
    QString name = QStringLiteral(u"A konvertálás folyamata");
    // The form names its bar with an empty file name when it is built, and the colon is then left
    // out.
    if (!fileName.isEmpty())
        name += QStringLiteral(": ") + fileName;
    return name;
}

QString PausedBarText() {
    return QStringLiteral(u"Szüneteltetve");
}

QString PauseEntry(bool pause) {
    return pause ? QStringLiteral(u"Szüneteltetés") : QStringLiteral(u"Folytatás");
}

QString FolderEntry() {
    return QStringLiteral(u"Mappa megnyitása");
}

QString PreviewButtonDescription(const VideoRecord& record) {
    if (!record.previewPlaying)
        return record.details.FileName;
    return record.details.FileName + QStringLiteral(u", lejátszás folyamatban");
}

QString BusyBarDescription(const VideoRecord& record) {
    if (!record.busy)
        return QString();
    QString remaining;
    if (record.remainingSeconds) {
        // A negative estimate counts as 0, and adding 0.5 before the cast rounds to the nearest
        // second: 64.6 becomes 65, shown as "1:05".
        const auto total = static_cast<qint64>(std::max(0.0, *record.remainingSeconds) + 0.5);
        // 3725 seconds split into 1, 2 and 5, shown as "1:02:05". Minutes are padded to two digits
        // when hours stand before them.
        const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
        const QString clock =
            hours > 0 ? QStringLiteral("%1:%2:%3")
                            .arg(hours)
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0'))
                      : QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
        remaining = QStringLiteral(u"Hátralévő idő: ") + clock;
    }
    // Pausing does not hide a known remaining time: the two are joined as "Szüneteltetve.
    // Hátralévő idő: 1:05". With no estimate the paused text stands alone.
    if (record.paused)
        return remaining.isEmpty() ? PausedBarText()
                                   : PausedBarText() + QStringLiteral(". ") + remaining;
    return remaining;
}

QString ResultPictureName(const VideoRecord& record) {
    switch (record.result) {
    case ResultPicture::Success:
        return QStringLiteral(u"Sikeres konvertálás");
    case ResultPicture::Failure:
        return QStringLiteral(u"Sikertelen konvertálás");
    case ResultPicture::None:
        break;
    }
    return QString();
}

QString ResultAnnouncement(const VideoRecord& record) {
    QString text = record.details.FileName + QStringLiteral(": ") +
                   (record.ShowsSuccess() ? QStringLiteral(u"a konvertálás sikerült.")
                                          : QStringLiteral(u"a konvertálás nem sikerült."));
    // The reason comes from resultReport, not from logEnds, and keeps its "Hiba: " prefix here,
    // unlike in ResultNotice.
    if (!record.ShowsSuccess())
        if (const QString reason = RunEndLine(record.resultReport); !reason.isEmpty())
            text += u' ' + reason;
    return text;
}

QString ResultNotice(const VideoRecord& record) {
    if (record.ShowsSuccess())
        return record.details.FileName + QStringLiteral(u": kész");
    QString reason = RunEndLine(record.resultReport).trimmed();
    const QString error = QStringLiteral(u"Hiba: ");
    // Cuts the prefix at the start alone, so "Megszakítva: " stays. It must match the start of the
    // error texts above letter for letter. A damaged file gives "alma.avi: nem sikerült, a fájl
    // sérült vagy hiányos."
    if (reason.startsWith(error))
        reason.remove(0, error.size());
    QString text = record.details.FileName + QStringLiteral(u": nem sikerült");
    if (!reason.isEmpty())
        text += QStringLiteral(", ") + reason;
    return text;
}

QString BatchEndNotice(int converted, int failed) {
    // The converted count fills %1 and the failed count %2; zeros are written out too, as in "3
    // videó kész, 0 hiba".
    return QStringLiteral(u"%1 videó kész, %2 hiba").arg(converted).arg(failed);
}

} // namespace orv
