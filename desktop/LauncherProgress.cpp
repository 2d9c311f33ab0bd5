/*
 * Broadcasts the progress as a D-Bus signal, and only when the value in thousandths or the
 * visibility changes.
 */
#include "desktop/LauncherProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace orv {

LauncherProgress::LauncherProgress(QDBusConnection bus, QString appUri)
    : m_bus(std::move(bus)), m_appUri(std::move(appUri)) {}

void LauncherProgress::show(double fraction) {
    // NaN would pass through clamp and has no defined result in lround, so it becomes 0.
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    // 0.4996 and 0.5003 both round to 500, so the second is not sent.
    const int permille = static_cast<int>(std::lround(fraction * 1000));
    if (m_lastPermille == permille)
        return;
    m_lastPermille = permille;
    send(fraction, true);
}

void LauncherProgress::hide() {
    if (!m_lastPermille)
        return;
    // Once this is empty, the next show() sends even the same value again.
    m_lastPermille.reset();
    send(0.0, false);
}

void LauncherProgress::send(double fraction, bool visible) {
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/orvanto/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << m_appUri << properties;
    m_bus.send(signal);
}

} // namespace orv
