#pragma once
// The window's status line: what a conversion, a batch, a pause or a preview
// came to, in words a sighted user reads at the window's foot and a screen
// reader speaks without the focus moving. Each word is shown by the line's
// notice, which becomes showing anew with it: a notification inside a status
// bar, which a screen reader speaks as it appears (the toolkit's alerts reach
// no screen reader on every platform). Words that come within a moment of
// each other are shown together, so that the later one does not cut the
// earlier one short while it is being spoken.
#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace orv {

// The notice of the status line: a text that a screen reader takes for a
// notification, named by its text.
class StatusNotice : public QLabel {
    Q_OBJECT
public:
    explicit StatusNotice(QWidget* parent = nullptr);
};

class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    // The line stays hidden until it has something to say.
    explicit StatusLine(QWidget* parent = nullptr);

    // Say this: shown (and spoken) a moment later, together with whatever
    // else comes meanwhile.
    void Say(const QString& text);
    // What the line shows now.
    QString Text() const { return m_notice->text(); }
    StatusNotice* Notice() const { return m_notice; }

    // How long the line gathers words before it shows them.
    static constexpr int kGatherMs = 150;

private:
    void showPending();

    StatusNotice* m_notice;
    QStringList m_pending;
    QTimer m_gather;
};

} // namespace orv
