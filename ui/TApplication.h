#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace pinpost {
class Exception;
}

namespace pinpost::ui {

// The application object: start-up, the event loop, the end of the run, and the one place where
// failures are caught. Every event is dispatched inside a catch-all (notify); a failure that
// escapes a handler goes to HandleException, the dispatch ends and the loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    // Fixes Title from the running executable's path. Only one may exist at a time.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Derived from the executable's file name when the object is created; never changes. The
    // caption of every failure box.
    const QString& Title() const { return m_title; }

    // The first window made by CreateForm; Run shows it and closing it ends the run.
    QWidget* MainForm() const { return m_mainForm; }

    // When true the main window itself is the task-bar entry (caption and icon); the
    // application has no window of its own either way.
    bool MainFormOnTaskBar = false;

    // Replaces the default failure display when set: given the failure in flight and the
    // object whose event was being handled. Never set by the program itself.
    std::function<void(std::exception_ptr, QObject*)> OnException;

    // Set when the event loop has reached the quit request.
    bool Terminated() const { return m_terminated; }

    // The platform set-up of the thread; nothing visible happens.
    void Initialize();

    // Builds a window of class T, hidden, then runs its FormCreate (when it has one) inside the
    // catch-all: a failure there is shown before any window is and start-up goes on. The first
    // window made becomes MainForm. A failure while T is being built escapes to the caller.
    // The application owns the window and destroys it with itself.
    template <class T, class... Args> T* CreateForm(Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T* created = form.get();
        AdoptForm(std::move(form));
        if constexpr (requires { created->FormCreate(); }) {
            try {
                created->FormCreate();
            } catch (...) {
                HandleException(created);
            }
        }
        return created;
    }

    // Shows MainForm and runs the event loop until Terminated; returns the loop's exit code.
    int Run();

    // Posts the quit request; the loop ends when it reaches it.
    void Terminate();

    // The failure display's entry for the failure in flight; call it only from inside a catch
    // block. Cancels any mouse mode in progress, ignores a silent failure (EAbort), then hands
    // the failure to OnException when set, else to ShowException. The sender is not used by
    // the default display.
    void HandleException(QObject* sender);

    // Shows a failure in the failure box: caption Title, the message with the full-stop rule
    // applied, one OK button and the error icon, owned by the active window (none when no
    // window is active), modal over the whole application. Returns once the box is dismissed;
    // the window and the control that had the focus get it back.
    void ShowException(const pinpost::Exception& failure);
    // The same for a failure given as bare text (failures that are not ours).
    void ShowException(const QString& message);

    // The catch-all around every event's dispatch.
    bool notify(QObject* receiver, QEvent* event) override;

    static TApplication* Instance();

private:
    void AdoptForm(std::unique_ptr<QWidget> form);
    static void CancelMouseMode();

    QString m_title;
    QPointer<QWidget> m_mainForm;
    std::vector<std::unique_ptr<QWidget>> m_forms;
    bool m_terminated = false;
};

} // namespace pinpost::ui
