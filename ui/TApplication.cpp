#include "TApplication.h"

#include "ApplicationTitle.h"
#include "Exception.h"
#include "FailureBox.h"
#include "FullStop.h"

#include <QAbstractButton>
#include <QMetaObject>

namespace pinpost::ui {

namespace {

// Shown for a failure that carries no text of its own (not one of ours, not a std::exception).
constexpr const char* kUnknownFailure = "An unknown failure occurred";

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_title(ApplicationTitle(applicationFilePath())) {}

TApplication::~TApplication() {
    // The windows go before the application they live in.
    m_forms.clear();
}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(instance());
}

void TApplication::Initialize() {
    // Lets the desktop match the windows to the installed desktop entry, and with it the icon.
    setDesktopFileName(QStringLiteral("pinpost"));
    setQuitOnLastWindowClosed(true);
}

void TApplication::AdoptForm(std::unique_ptr<QWidget> form) {
    if (!m_mainForm)
        m_mainForm = form.get();
    m_forms.push_back(std::move(form));
}

int TApplication::Run() {
    if (m_mainForm) {
        // On this desktop every top-level window has its own task-bar entry; what is left to do
        // is to give the application the main window's icon, so that its boxes carry it too.
        if (MainFormOnTaskBar)
            setWindowIcon(m_mainForm->windowIcon());
        m_mainForm->show();
    }
    m_terminated = false;
    const int status = exec();
    m_terminated = true;
    return status;
}

void TApplication::Terminate() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_terminated = true;
            exit(0);
        },
        Qt::QueuedConnection);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        try {
            HandleException(receiver);
        } catch (...) {
            // The display itself failed (a replacement handler threw); nothing is left that
            // could show it, and it must not reach the event loop.
        }
        return false;
    }
}

void TApplication::CancelMouseMode() {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // A button pressed when the failure struck would stay drawn down: its release goes to a
    // window the box now blocks.
    for (QWidget* widget : allWidgets()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isDown())
            button->setDown(false);
    }
}

void TApplication::HandleException(QObject* sender) {
    const std::exception_ptr failure = std::current_exception();
    if (!failure)
        return;
    CancelMouseMode();
    try {
        std::rethrow_exception(failure);
    } catch (const pinpost::EAbort&) {
        return;
    } catch (...) {
    }
    if (OnException) {
        OnException(failure, sender);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const pinpost::Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString::fromUtf8(kUnknownFailure));
    }
}

void TApplication::ShowException(const pinpost::Exception& failure) {
    ShowException(QString::fromStdString(failure.Message()));
}

void TApplication::ShowException(const QString& message) {
    const QString text = QString::fromStdString(WithFullStop(message.toStdString()));
    const QPointer<QWidget> active = activeWindow();
    const QPointer<QWidget> focused = focusWidget();
    {
        FailureBox box(m_title, text, active);
        box.exec();
    }
    if (active)
        active->activateWindow();
    if (focused)
        focused->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace pinpost::ui
