/*
 * Gathers messages for a short time and shows them joined in one label that assistive tools see as
 * a notification. Say() queues a text and starts a single-shot timer, whose timeout has
 * showPending() empty the queue into the notice. The accessible side comes from a factory
 * installed when the first notice is made.
 */
#include "ui/StatusLine.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orv {

namespace {

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QLabel* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* noticeAccessible(const QString& className, QObject* object) {
    // The name is the meta-object's, namespace included, so renaming the class means changing this
    // text too. Null leaves the object to other factories.
    if (className != QLatin1String("orv::StatusNotice") || !object || !object->isWidgetType())
        return nullptr;
    return new NoticeAccessible(static_cast<QLabel*>(object));
}

} // namespace

StatusNotice::StatusNotice(QWidget* parent) : QLabel(parent) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("StatusNotice"));
    setTextFormat(Qt::PlainText);
}

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent), m_notice(new StatusNotice(this)) {
    setObjectName(QStringLiteral("StatusLine"));
    setAccessibleName(QStringLiteral(u"Állapotsor"));
    setSizeGripEnabled(false);
    addWidget(m_notice, 1);
    m_notice->hide();
    hide();
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    connect(&m_gather, &QTimer::timeout, this, [this] { showPending(); });
}

void StatusLine::Say(const QString& text) {
    if (text.isEmpty())
        return;
    m_pending << text;
    // A running timer is not restarted, so steady messages cannot put the display off: texts at 0
    // and 100 ms both appear at about 150 ms.
    if (!m_gather.isActive())
        m_gather.start();
}

// The notice is hidden and shown again with its new text: its appearance is
// what a screen reader speaks, also when the text is the same as before.
void StatusLine::showPending() {
    const QString text = m_pending.join(QStringLiteral("; "));
    m_pending.clear();
    // The bar comes first, because a child does not appear while its parent is hidden.
    show();
    m_notice->hide();
    m_notice->setText(text);
    m_notice->show();
}

} // namespace orv
