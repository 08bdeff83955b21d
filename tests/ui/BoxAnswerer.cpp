/*
 * The repeating timer also fires inside the event loop a modal box runs, so Poll can act while the
 * code that opened the box is still blocked.
 */
#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace pinpost::ui::test {

BoxAnswerer::BoxAnswerer(Check whileShown) : m_whileShown(std::move(whileShown)) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::Poll);
    m_timer.start();
}

void BoxAnswerer::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A check may itself spin the box's event loop; answer each box once.
    if (box == nullptr || !box->isVisible() || box == m_answering)
        return;
    // Set before the check, whose nested event loop can call Poll again. The QPointer clears when
    // the box is destroyed, so a later box at the same address counts as new.
    m_answering = box;
    SeenBox seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.textFormat = box->textFormat();
    seen.icon = box->icon();
    for (const QAbstractButton* button : box->buttons())
        seen.buttons << button->text().remove(u'&');
    seen.owner = box->parentWidget();
    seen.modality = box->windowModality();
    m_seen.push_back(seen);
    if (m_whileShown)
        m_whileShown(*box);
    // The check may already have closed the box.
    if (box->isVisible() && !box->buttons().isEmpty())
        box->buttons().first()->click();
}

} // namespace pinpost::ui::test
