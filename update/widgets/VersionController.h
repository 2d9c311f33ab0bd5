#pragma once
// The version check of the main window: silent at start-up unless a newer
// version exists, always answering on request. It compares the window's
// caption with the published text.
class QWidget;

namespace orv {

class VersionController {
public:
    explicit VersionController(const QWidget* window) : m_window(window) {}

    void CheckAtStartup();
    void CheckOnRequest();

private:
    const QWidget* m_window;
};

} // namespace orv
