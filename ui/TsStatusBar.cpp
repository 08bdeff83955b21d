#include "TsStatusBar.h"

#include <QApplication>
#include <QLabel>

namespace pinpost::ui {

TsStatusBar::TsStatusBar(QWidget* parent) : QStatusBar(parent), m_panel(new QLabel(this)) {
    // Marked as set in full, so the window's design font does not seep in.
    QFont font = QApplication::font("QStatusBar");
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);
    setSizeGripEnabled(true);
    m_panel->setObjectName(QStringLiteral("Panel0"));
    m_panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_panel->setTextFormat(Qt::PlainText);
    m_panel->setWordWrap(false);
    // Its width follows the bar, not the text, so a long status never pushes the grip away.
    m_panel->setMinimumWidth(0);
    m_panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_panel, 1);
}

QString TsStatusBar::PanelText() const {
    return m_panel->text();
}

void TsStatusBar::SetPanelText(const QString& text) {
    m_panel->setText(text);
}

} // namespace pinpost::ui
