#pragma once
#include <QString>

namespace orv {

// Where a run shows its output: anything whose whole text can be replaced
// (a record's log).
class OutputControl {
public:
    virtual ~OutputControl() = default;
    virtual void SetText(const QString& text) = 0;
};

} // namespace orv
