// Plays a start of the program for the hand-over tests:
//   instancepeer <settings path> [file...]
// Prints its role ("handed-over", "listening", "alone" or "stopped"); when listening, it
// prints one line per hand-over it receives, "files:" and the paths joined by
// "|", until it is killed.
#include "desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString settingsPath = arguments.takeFirst();
    orv::SingleInstance instance(settingsPath);
    instance.setFilesHandler([](const QStringList& files) {
        std::printf("files:%s\n", files.join(QLatin1Char('|')).toUtf8().constData());
        std::fflush(stdout);
    });
    const orv::SingleInstance::Role role = instance.start(arguments);
    switch (role) {
    case orv::SingleInstance::Role::HandedOver:
        std::puts("handed-over");
        return 0;
    case orv::SingleInstance::Role::Alone:
        std::puts("alone");
        return 0;
    case orv::SingleInstance::Role::Stopped:
        std::puts("stopped");
        return 0;
    case orv::SingleInstance::Role::Listening:
        std::puts("listening");
        std::fflush(stdout);
        return app.exec();
    }
    return 1;
}
