/*
 * Reads three environment variables into a plain value, from which alone the Qt platform is then
 * worked out. ChosenPlatform holds the rule; ExpectedPlatform and ToolkitArguments both ask it, so
 * the forecast and the command line agree.
 */
#include "platform/DisplayPlatform.h"

#include <cstdlib>

namespace orv {

namespace {

// Unset and set to nothing both come out empty, so the rules below treat them alike.
QByteArray variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

} // namespace

DisplayEnvironment DisplayEnvironment::Current() {
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("QT_QPA_PLATFORM")};
}

bool HasDisplay(const DisplayEnvironment& environment) {
    return !environment.platform.isEmpty() || !environment.display.isEmpty() ||
           !environment.waylandDisplay.isEmpty();
}

QByteArray ChosenPlatform(const DisplayEnvironment& environment) {
    const QByteArray& asked = environment.platform;
    if (!environment.display.isEmpty()) {
        // The prefix also catches "wayland-egl" and lists such as "wayland;xcb".
        if (asked.isEmpty() || asked.startsWith("wayland"))
            return QByteArrayLiteral("xcb");
        return {};
    }
    if (asked.isEmpty() && !environment.waylandDisplay.isEmpty())
        return QByteArrayLiteral("wayland");
    return {};
}

QByteArray ExpectedPlatform(const DisplayEnvironment& environment) {
    const QByteArray chosen = ChosenPlatform(environment);
    if (!chosen.isEmpty())
        return chosen;
    // "name:option=value" and "first;second" lists both start with a name.
    QByteArray asked = environment.platform;
    // "vnc:size=9;xcb" is cut to "vnc:size=9", then to "vnc".
    for (const char separator : {';', ':'}) {
        const qsizetype at = asked.indexOf(separator);
        if (at >= 0)
            asked.truncate(at);
    }
    return asked;
}

ToolkitArguments::ToolkitArguments(const char* programName, const DisplayEnvironment& environment) {
    m_strings.emplace_back(programName ? programName : "orvanto");
    const QByteArray chosen = ChosenPlatform(environment);
    if (!chosen.isEmpty()) {
        m_strings.emplace_back("-platform");
        m_strings.push_back(chosen);
    }
    // Done once the list is complete; data() also detaches, so each pointer leads to writable text
    // of its own.
    for (QByteArray& s : m_strings)
        m_pointers.push_back(s.data());
    // argc leaves this end mark out: with a choice it is 3, for four pointers.
    m_pointers.push_back(nullptr);
    m_argc = static_cast<int>(m_strings.size());
}

} // namespace orv
