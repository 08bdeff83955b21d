#pragma once

#include "SkinLook.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
    // Gives the controls back their own style: they must not outlive the skin's.
    ~SkinManager() override;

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

    // A skin read and its form picture decoded ahead of SetActive: what SetActive would read at
    // `where`, or the failure it would meet.
    struct Prepared {
        Location where;
        std::optional<skin::SkinLook> look;
        QImage formImage;
        std::exception_ptr failure;
    };
    // Reads the skin at `where` and decodes its form picture. Safe on any thread (it makes no
    // pixmap and touches no widget), and never throws: a failure is kept in `failure`.
    static Prepared Prepare(const Location& where);
    // Hands `prepared` to the next SetActive(true) of any manager, which uses it in place of
    // reading when it finds the skin at the same location, and drops it otherwise. An offer not
    // taken stays until the next Offer (std::nullopt withdraws it). The program's start-up
    // prepares its skin beside the toolkit's start, and withdraws it once its window is made
    // (RunProgram).
    static void Offer(std::optional<Prepared> prepared);

private:
    void Apply(const skin::SkinLook& look, const QImage& formImage);
    void Remove();
    void Dress(const skin::SkinLook& look);
    void
    Dress(QWidget* widget, const skin::SectionLook& look,
          std::initializer_list<std::pair<QPalette::ColorRole, std::optional<skin::Rgb>>> colours,
          bool styled);
    void Undress();

    // A control the skin changed, with what it had before.
    struct Dressed {
        QPointer<QWidget> widget;
        std::optional<QPalette> palette; // none: left alone
        std::optional<QFont> font;
        bool styled = false;
    };

    QWidget* m_form;
    QString m_directory;
    QString m_name;
    bool m_active = false;
    MessageBox m_messageBox;
    std::optional<skin::SkinLook> m_look;
    Location m_found;
    QPalette m_plainPalette;
    std::vector<Dressed> m_dressed;
    std::unique_ptr<QStyle> m_style; // the skin's, on the dressed controls while active
};

} // namespace pinpost::ui
