#pragma once
// Readable gtest output for Qt values in the platform tests.
#include <QByteArray>
#include <QString>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toUtf8().toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toPercentEncoding(" =[];:/.\"'-_").toStdString() << '"';
}
