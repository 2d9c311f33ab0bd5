#include "videolist/widgets/FrKezelorekord.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTimer>

namespace orv {

int TFrKezelorekordF::BusyTick = 0;

namespace {

void paint(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TFrKezelorekordF::TFrKezelorekordF(QWidget* parent) : QFrame(parent) {
    setupUi(this);
    const QColor medGray(0xA0, 0xA0, 0xA4);
    paint(Panel1, medGray);
    paint(PnBalSzelso, medGray);
    paint(PnReszletek, medGray);
    paint(PnVideoMelelettiBal, Qt::white);
    paint(PnVidDis, Qt::white);

    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(11);
    for (QPushButton* b : {BtBelenez, BtDelRecord, BtKonvertal})
        b->setFont(buttonFont);

    ListView1->header()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnWidth(0, 0);
    // The columns follow the list's own width, whenever its layout settles.
    ListView1->viewport()->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFrKezelorekordF::Timer1Timer);
}

void TFrKezelorekordF::StartProgress() {
    ProgressBar1->setValue(0);
    Timer1->start();
}

void TFrKezelorekordF::KeszProgress() {
    ProgressBar1->setValue(0);
    Timer1->stop();
}

void TFrKezelorekordF::Timer1Timer() {
    ProgressBar1->setValue(BusyTick);
    if (BusyTick == 50)
        BusyTick = 0;
    ++BusyTick;
}

void TFrKezelorekordF::ShowResultPicture(bool success) {
    ShowsSuccess = success;
    Image1->setPixmap(QPixmap(success ? QStringLiteral(":/images/success.png")
                                      : QStringLiteral(":/images/failure.png")));
    Image1->show();
}

bool TFrKezelorekordF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QFrame::eventFilter(watched, event);
}

// The three visible columns share the list's width; what does not divide
// goes to the first of them.
void TFrKezelorekordF::fitColumns() {
    const int width = ListView1->viewport()->width();
    const int share = width / 3;
    ListView1->setColumnWidth(0, 0);
    ListView1->setColumnWidth(1, share + width % 3);
    ListView1->setColumnWidth(2, share);
    ListView1->setColumnWidth(3, share);
}

} // namespace orv
