#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace pinpost::ui::test {

// What a modal message box showed at the moment it came up.
struct SeenBox {
    QString caption;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // without mnemonic markers
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
};

// Answers every modal message box that comes up while it lives: records what it showed, runs
// the optional check inside the box's own event loop, then presses its first button. Polls
// every few milliseconds, so a box never waits on a test for long and no test can hang on one.
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    using Check = std::function<void(QMessageBox&)>;
    explicit BoxAnswerer(Check whileShown = {});

    const std::vector<SeenBox>& Seen() const { return m_seen; }

private:
    void Poll();

    Check m_whileShown;
    QTimer m_timer;
    std::vector<SeenBox> m_seen;
    QPointer<QMessageBox> m_answering;
};

} // namespace pinpost::ui::test
