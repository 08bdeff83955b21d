#pragma once

#include "LookupView.h"
#include "PatternMatcher.h"
#include "ServiceUrls.h"
#include "SkinManager.h"
#include "TsListBox.h"
#include "TsStatusBar.h"
#include "WebExchange.h"

// The controls are public members, so their classes come with the window.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

namespace pinpost::ui {

// The program's one window: the banner, the "Menu" group with the target field and Search, the
// "Information" group with City, Country and State, the "DNS Found" list and the status bar.
// It is the lookup's view and owns the web client, the matcher and the skin manager.
//
// The constructor builds every control hidden and leaves the skin alone; FormCreate() settles
// the skin. Layout is absolute, in 96-dpi pixels: only the status bar follows a resize.
class TForm1 : public QWidget, public pinpost::lookup::LookupView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 396;
    static constexpr int kClientHeight = 340;
    static constexpr int kStatusBarHeight = 19;

    explicit TForm1(QWidget* parent = nullptr);
    // Points the lookup at other services (tests use loopback peers).
    explicit TForm1(pinpost::lookup::ServiceUrls services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Skin activation: the "matrix" skin from "Data" beside the running executable.
    void FormCreate();
    // Where FormCreate finds the skin of the program whose executable is in `programFolder`.
    static SkinManager::Location ProgramSkin(const QString& programFolder);

    // LookupView, on the window's own thread.
    std::string GetTarget() override;
    void SetTarget(const std::string& text) override;
    void SetCity(const std::string& text) override;
    void SetCountry(const std::string& text) override;
    void SetState(const std::string& text) override;
    void ClearHostNames() override;
    void AddHostName(const std::string& text) override;
    // Sets the status panel and repaints the status bar before returning.
    void ShowStatus(const std::string& text) override;

    const pinpost::lookup::ServiceUrls& Services() const { return m_services; }

public slots:
    // Runs one lookup. Failures are not caught here: they leave the slot for the application's
    // failure display.
    void sButton1Click();

public:
    // The controls and components, named as in the design.
    QLabel* Image1;
    QGroupBox* sGroupBox1;
    QLabel* sLabel1;
    QLineEdit* sEdit1;
    QPushButton* sButton1;
    QGroupBox* sGroupBox2;
    QLabel* sLabel2;
    QLabel* sLabel3;
    QLabel* sLabel4;
    QLineEdit* sEdit2;
    QLineEdit* sEdit3;
    QLineEdit* sEdit4;
    QGroupBox* sGroupBox3;
    TsListBox* sListBox1;
    TsStatusBar* sStatusBar1;
    std::unique_ptr<pinpost::lookup::WebExchange> IdHTTP1;
    pinpost::lookup::PatternMatcher PerlRegEx1;
    SkinManager* sSkinManager1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();

    pinpost::lookup::ServiceUrls m_services;
    // Set at the first paint (paintEvent).
    bool m_painted = false;
};

} // namespace pinpost::ui
