#pragma once
// A window's controls as a user reaches them: by the name the window's
// layout gives each one ("Konvertal", "CbFps", "RichEdit1", ...). Shared by
// the tests and the benchmarks; a control that is not there ends the program
// with its name, so a renamed or missing control fails where it is asked for.
#include <QByteArray>
#include <QLatin1String>
#include <QWidget>

namespace testsupport {

template <class T = QWidget> T* control(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("%s has no control %s of class %s", qPrintable(window.objectName()), name,
               T::staticMetaObject.className());
    return found;
}

} // namespace testsupport
