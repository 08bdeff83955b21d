#pragma once

#include "SkinLook.h"

#include <QImage>
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace pinpost::ui {

// Gives one window the look of a skin found on disk. Activating looks the skin up in
// SkinDirectory: "<SkinName>.asz" first, else "<SkinName>/Options.dat", else there is no skin
// and the manager quietly stays inactive. A skin that is found but cannot be read is reported
// in an "Error" message box and leaves the window in its plain look.
class SkinManager : public QObject {
    Q_OBJECT
public:
    enum class Source { None, Packed, Folder };
    struct Location {
        Source source = Source::None;
        QString path; // the .asz file or the skin's folder
    };

    // Shows a failure's text; the default is a modal QMessageBox with the caption "Error", the
    // error icon and OK. Tests replace it to answer the box without a modal loop.
    using MessageBox = std::function<void(const QString& caption, const QString& text)>;

    explicit SkinManager(QWidget* form, QObject* parent = nullptr);

    QString SkinDirectory() const { return m_directory; }
    void SetSkinDirectory(const QString& directory) { m_directory = directory; }
    QString SkinName() const { return m_name; }
    void SetSkinName(const QString& name) { m_name = name; }

    bool Active() const { return m_active; }
    // true: finds, reads and applies the skin (or settles for the plain look as above);
    // false: takes the skin off the window.
    void SetActive(bool active);

    void SetMessageBox(MessageBox show) { m_messageBox = std::move(show); }

    // The skin on the window while Active().
    const std::optional<skin::SkinLook>& Look() const { return m_look; }
    const Location& Found() const { return m_found; }

    static Location Locate(const QString& directory, const QString& name);
    // Reads the skin at `where` (Source::None is not allowed). Throws pinpost::Exception.
    static skin::SkinLook Read(const Location& where);

private:
    void Apply(const skin::SkinLook& look);
    void Remove();

    QWidget* m_form;
    QString m_directory;
    QString m_name;
    bool m_active = false;
    MessageBox m_messageBox;
    std::optional<skin::SkinLook> m_look;
    Location m_found;
    QPalette m_plainPalette;
};

} // namespace pinpost::ui
