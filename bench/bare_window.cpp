// The smallest Qt Widgets program with a main window: the yardstick for the
// program's start-up.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QLabel(QStringLiteral("Bare window")));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
