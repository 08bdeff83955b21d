#include "FailureBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace pinpost::ui {

FailureBox::FailureBox(const QString& caption, const QString& text, QWidget* owner)
    : QMessageBox(owner) {
    setIcon(QMessageBox::Critical);
    setWindowTitle(caption);
    // Plain before the text is set, so nothing of it is ever taken for markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    // Every other window of the application takes no input while the box is up.
    setWindowModality(Qt::ApplicationModal);
}

QString FailureBox::CopyText() const {
    const QString separator = QStringLiteral("---------------------------\n");
    QString copied = separator + windowTitle() + u'\n' + separator + text() + u'\n' + separator;
    QStringList buttonTexts;
    for (const QAbstractButton* button : buttons())
        buttonTexts << button->text().remove(u'&');
    return copied + buttonTexts.join(QStringLiteral("   ")) + u'\n' + separator;
}

void FailureBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(CopyText());
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

} // namespace pinpost::ui
