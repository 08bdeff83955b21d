#pragma once

#include <QMessageBox>

namespace pinpost::ui {

// The message box every failure is shown in: the error icon, one OK button, application-modal,
// and the text always shown as plain text. A message may carry a server's status line or other
// text from the network, so it must never be read as markup ("<b>" shows as typed).
//
// Ctrl+C copies the caption, the text and the button in the layout desktop message boxes use:
//
//   ---------------------------
//   Caption
//   ---------------------------
//   Text
//   ---------------------------
//   OK
//   ---------------------------
//
// (each line ends in "\n"). Qt's own box does this on one platform only.
class FailureBox : public QMessageBox {
    Q_OBJECT
public:
    // An owner of nullptr makes the box stand alone.
    FailureBox(const QString& caption, const QString& text, QWidget* owner);

    // What Ctrl+C puts on the clipboard.
    QString CopyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pinpost::ui
