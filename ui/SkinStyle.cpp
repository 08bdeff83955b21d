#include "SkinStyle.h"

#include <QStringList>
#include <initializer_list>

namespace pinpost::ui {

namespace {

QString Css(const skin::Rgb& rgb) {
    return ToQColor(rgb).name(QColor::HexRgb);
}

// A CSS string holding `text` as it is. Qt gives up on a style sheet at the first value it
// cannot parse and loses every rule after it, so a backslash or quote in a skin value must not
// end its string early.
QString Quoted(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Declarations for the colours and font of one section; unset values are left out so the
// control keeps its own.
class Rule {
public:
    explicit Rule(QString selector) : m_selector(std::move(selector)) {}

    Rule& Colour(const char* property, const std::optional<skin::Rgb>& rgb) {
        if (rgb)
            m_body << QStringLiteral("%1: %2;").arg(QLatin1String(property), Css(*rgb));
        return *this;
    }
    Rule& Raw(const QString& declaration) {
        if (!declaration.isEmpty())
            m_body << declaration;
        return *this;
    }
    Rule& Font(const skin::SectionLook& look) {
        if (!look.fontName.empty())
            m_body << QStringLiteral("font-family: %1;")
                          .arg(Quoted(QString::fromStdString(look.fontName)));
        if (look.fontSize > 0)
            m_body << QStringLiteral("font-size: %1px;").arg(look.fontSize);
        if (look.fontBold)
            m_body << QStringLiteral("font-weight: %1;").arg(*look.fontBold ? "bold" : "normal");
        return *this;
    }
    QString Text() const {
        return m_body.isEmpty() ? QString()
                                : m_selector + QStringLiteral(" { ") +
                                      m_body.join(QLatin1Char(' ')) + QStringLiteral(" }\n");
    }

private:
    QString m_selector;
    QStringList m_body;
};

// The window's own controls of one kind, by object name, each with `tail` (a pseudo-state,
// subcontrol or descendant) appended. Qt hands a window's style sheet down to every widget the
// window owns, the dialogs it owns included; a rule that named a bare class would skin the
// failure box's button too.
QString Controls(const char* kind, std::initializer_list<const char*> names,
                 const char* tail = "") {
    QStringList selectors;
    for (const char* name : names)
        selectors << QStringLiteral("%1#%2%3").arg(QLatin1String(kind), QLatin1String(name),
                                                   QLatin1String(tail));
    return selectors.join(QStringLiteral(", "));
}

QString GroupBoxes(const char* tail = "") {
    return Controls("QGroupBox", {"sGroupBox1", "sGroupBox2", "sGroupBox3"}, tail);
}

QString Fields(const char* tail = "") {
    return Controls("QLineEdit", {"sEdit1", "sEdit2", "sEdit3", "sEdit4"}, tail);
}

QString List(const char* tail = "") {
    return Controls("QListView", {"sListBox1"}, tail);
}

QString SearchButton(const char* tail = "") {
    return Controls("QPushButton", {"sButton1"}, tail);
}

QString StatusBar(const char* tail = "") {
    return Controls("QStatusBar", {"sStatusBar1"}, tail);
}

QString Border(const std::optional<skin::Rgb>& rgb) {
    return rgb ? QStringLiteral("border: 1px solid %1;").arg(Css(*rgb)) : QString();
}

// GROUPBOX: the three group boxes, and their captions on the frame.
QString GroupBoxRules(const skin::SkinLook& look) {
    const skin::SectionLook& group = look.groupBox;
    Rule groupRule(GroupBoxes());
    groupRule.Colour("color", group.textColor).Font(group);
    if (group.seeThrough)
        groupRule.Raw(QStringLiteral("background-color: transparent;"));
    else
        groupRule.Colour("background-color", group.color);
    if (group.borderColor)
        // The frame starts half a caption down, as a group box frame does, with the caption on it.
        groupRule.Raw(Border(group.borderColor) + QStringLiteral(" margin-top: 6px;"));
    QString rules = groupRule.Text();
    if (group.borderColor) {
        Rule title(GroupBoxes("::title"));
        title.Raw(QStringLiteral("subcontrol-origin: margin; subcontrol-position: top left;"
                                 " left: 7px; padding: 0px 2px;"));
        if (group.seeThrough)
            title.Colour("background-color", look.form.color);
        else
            title.Colour("background-color", group.color);
        rules += title.Text();
    }
    return rules;
}

// EDIT: the four fields and the host-name list.
QString EditRules(const skin::SectionLook& edit) {
    QString rules;
    for (const auto& controls : {Fields, List}) {
        Rule rule(controls(""));
        rule.Colour("background-color", edit.color)
            .Colour("color", edit.textColor)
            .Colour("selection-background-color", edit.selectionColor)
            .Colour("selection-color", edit.selectionTextColor)
            .Raw(Border(edit.borderColor))
            .Font(edit);
        rules += rule.Text();
        Rule focus(controls(":focus"));
        focus.Colour("border-color", edit.hotColor);
        rules += focus.Text();
    }
    // The list's scroll bar in the field's colours, so a long list does not show a grey bar.
    if (edit.color && edit.borderColor) {
        rules += Rule(List(" QScrollBar:vertical"))
                     .Colour("background-color", edit.color)
                     .Raw(QStringLiteral("width: 12px; margin: 0px;"))
                     .Text();
        rules += Rule(List(" QScrollBar::handle:vertical"))
                     .Colour("background-color", edit.borderColor)
                     .Raw(QStringLiteral("min-height: 12px;"))
                     .Text();
        rules += List(" QScrollBar::add-line:vertical") + QStringLiteral(", ") +
                 List(" QScrollBar::sub-line:vertical") + QStringLiteral(" { height: 0px; }\n");
    }
    return rules;
}

// BUTTON: Search, at rest, under the mouse, focused and pressed.
QString ButtonRules(const skin::SectionLook& button) {
    return Rule(SearchButton())
               .Colour("background-color", button.color)
               .Colour("color", button.textColor)
               .Raw(Border(button.borderColor))
               .Font(button)
               .Text() +
           Rule(SearchButton(":hover")).Colour("background-color", button.hotColor).Text() +
           Rule(SearchButton(":focus")).Colour("border-color", button.hotColor).Text() +
           Rule(SearchButton(":pressed")).Colour("background-color", button.pressedColor).Text();
}

// STATUSBAR: the bar, its panel and the panel's text.
QString StatusBarRules(const skin::SectionLook& status) {
    return Rule(StatusBar())
               .Colour("background-color", status.color)
               .Colour("color", status.textColor)
               .Raw(status.borderColor
                        ? QStringLiteral("border-top: 1px solid %1;").arg(Css(*status.borderColor))
                        : QString())
               .Font(status)
               .Text() +
           StatusBar("::item") + QStringLiteral(" { border: none; }\n") +
           Rule(StatusBar(" QLabel")).Colour("color", status.textColor).Text();
}

// The labels have no section: they take the text colour of the surface behind them.
QString LabelRules(const skin::SkinLook& look) {
    const auto label = LabelColour(look);
    if (!label)
        return {};
    return Rule(Controls("QLabel", {"sLabel1", "sLabel2", "sLabel3", "sLabel4"}))
        .Colour("color", label)
        .Raw(QStringLiteral("background: transparent;"))
        .Text();
}

} // namespace

QColor ToQColor(const skin::Rgb& rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

std::optional<skin::Rgb> LabelColour(const skin::SkinLook& look) {
    if (look.groupBox.seeThrough || !look.groupBox.textColor)
        return look.form.textColor;
    return look.groupBox.textColor;
}

QString SkinStyleSheet(const skin::SkinLook& look) {
    return GroupBoxRules(look) + EditRules(look.edit) + ButtonRules(look.button) +
           StatusBarRules(look.statusBar) + LabelRules(look);
}

} // namespace pinpost::ui
