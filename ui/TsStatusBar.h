#pragma once

#include <QStatusBar>

class QLabel;

namespace pinpost::ui {

// A status bar with one panel that fills it up to the size grip: left-aligned text on one line,
// vertically centred, in the desktop's status-bar font.
class TsStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TsStatusBar(QWidget* parent = nullptr);

    QString PanelText() const;
    void SetPanelText(const QString& text);
    QLabel* Panel() const { return m_panel; }

private:
    QLabel* m_panel;
};

} // namespace pinpost::ui
