/*
 * Builds a dialog around one text box, fills the box with a fixed text and keeps Tab from typing
 * into it. The constructor makes the dialog an event filter of the box, and the destructor takes
 * the filter off again. AboutWindowOf finds or creates the dialog as a child of the main window,
 * which therefore owns it.
 */
#include "app/about.h"

#include "ui_about.h"

#include <QKeyEvent>
#include <QShowEvent>

namespace orv {

QStringList Tabout_f::AboutLines() {
    return {
        QStringLiteral("Orvanto azzal a céllal jött létre, hogy videó tartalmakat lehessen "
                       "átkonvertálni más "),
        QStringLiteral("kodekekre illetve konténerekbe helyezni.  A program belső kódszerkezete, "
                       "nagymértékben a "),
        QStringLiteral("frontendbe történő befogadásra készült."),
        QString(),
        QStringLiteral("Készítette: az Orvanto fejlesztői csapata"),
        QStringLiteral("Weboldal: www.orvanto.example, e-mail: info@orvanto.example"),
        QStringLiteral("A program ingyenesen, szabadon használható."),
        QString(),
        QString(),
        QStringLiteral("Köszönetnyilvánítás:"),
        QString(),
        QStringLiteral("Szeretnék köszönetet mondani az FFmpeg fejlesztő csapatának, áldásos "
                       "munkájuknak köszönhető, "),
        QStringLiteral("hogy a kismillió eltérő kódolási algoritmust egy csokorba fogták, ezzel "
                       "lehetőséget biztosítottak a "),
        QStringLiteral("különböző platformok közti átjárhatósághoz."),
        QStringLiteral("Weboldaluk: https://ffmpeg.org"),
        QString(),
        QStringLiteral("Szeretnék köszönetet mondani MPlayer fejlesztői csapatának, mivel az "
                       "általuk készített MPlayer "),
        QStringLiteral("alkalmazással játszi könnyedséggel lehet megjeleníteni videó tartalmakat "
                       "külső programokon "),
        QStringLiteral("keresztül"),
        QStringLiteral("Weboldaluk: http://www.mplayerhq.hu"),
        QString(),
        QString(),
    };
}

Tabout_f::Tabout_f(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::Tabout_f>()) {
    m_ui->setupUi(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    m_ui->RichEdit1->setFont(font);
    // An empty entry becomes a blank line. The text is set here and not on showing, so reopening
    // the same dialog does not reset it.
    m_ui->RichEdit1->setPlainText(AboutLines().join(QLatin1Char('\n')));
    m_ui->RichEdit1->installEventFilter(this);
}

// The text box goes with the window's children, after the form.
Tabout_f::~Tabout_f() {
    // The form object still exists in this body but is gone before the base class deletes the box,
    // so this is the last place to reach the box through it.
    m_ui->RichEdit1->removeEventFilter(this);
}

// Tab and Shift+Tab never write into the text: they move the focus on, and
// where the window holds nothing else to go to, they do nothing (Escape
// closes the window).
bool Tabout_f::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->RichEdit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out of the mask on purpose, since Shift+Tab is handled too; Ctrl+Tab and
        // Alt+Tab go on to the base class.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // Shift+Tab may come as Key_Backtab or as Key_Tab with Shift held; both give false,
            // which moves backwards.
            const bool forward =
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            focusNextPrevChild(forward);
            // Consumed even when the focus found nowhere to go; otherwise the box would insert a
            // tab.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Shown in the middle of the main window.
void Tabout_f::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        // An owner frame at (100, 100) of 800x600 has its centre at (499, 399), so a 400x300
        // dialog moves to (299, 249).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

Tabout_f& AboutWindowOf(QWidget* mainWindow) {
    // An empty name matches a child of any name, so the type alone decides. The main window must
    // not be null.
    auto* window = mainWindow->findChild<Tabout_f*>(QString(), Qt::FindDirectChildrenOnly);
    return window ? *window : *new Tabout_f(mainWindow);
}

} // namespace orv
