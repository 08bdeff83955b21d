#include "SkinStyle.h"

#include <QStringList>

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

QString Border(const std::optional<skin::Rgb>& rgb) {
    return rgb ? QStringLiteral("border: 1px solid %1;").arg(Css(*rgb)) : QString();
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
    QString sheet;
    const skin::SectionLook& group = look.groupBox;
    Rule groupRule(QStringLiteral("QGroupBox"));
    groupRule.Colour("color", group.textColor).Font(group);
    if (group.seeThrough)
        groupRule.Raw(QStringLiteral("background-color: transparent;"));
    else
        groupRule.Colour("background-color", group.color);
    if (group.borderColor)
        // The frame starts half a caption down, as a group box frame does, with the caption on it.
        groupRule.Raw(Border(group.borderColor) + QStringLiteral(" margin-top: 6px;"));
    sheet += groupRule.Text();
    if (group.borderColor) {
        Rule title(QStringLiteral("QGroupBox::title"));
        title.Raw(QStringLiteral("subcontrol-origin: margin; subcontrol-position: top left;"
                                 " left: 7px; padding: 0px 2px;"));
        if (group.seeThrough)
            title.Colour("background-color", look.form.color);
        else
            title.Colour("background-color", group.color);
        sheet += title.Text();
    }

    const skin::SectionLook& edit = look.edit;
    for (const char* kind : {"QLineEdit", "QListWidget"}) {
        Rule rule{QLatin1String(kind)};
        rule.Colour("background-color", edit.color)
            .Colour("color", edit.textColor)
            .Colour("selection-background-color", edit.selectionColor)
            .Colour("selection-color", edit.selectionTextColor)
            .Raw(Border(edit.borderColor))
            .Font(edit);
        sheet += rule.Text();
        Rule focus(QLatin1String(kind) + QStringLiteral(":focus"));
        focus.Colour("border-color", edit.hotColor);
        sheet += focus.Text();
    }
    // The list's scroll bar in the field's colours, so a long list does not show a grey bar.
    if (edit.color && edit.borderColor) {
        sheet += Rule(QStringLiteral("QListWidget QScrollBar:vertical"))
                     .Colour("background-color", edit.color)
                     .Raw(QStringLiteral("width: 12px; margin: 0px;"))
                     .Text();
        sheet += Rule(QStringLiteral("QListWidget QScrollBar::handle:vertical"))
                     .Colour("background-color", edit.borderColor)
                     .Raw(QStringLiteral("min-height: 12px;"))
                     .Text();
        sheet += QStringLiteral("QListWidget QScrollBar::add-line:vertical, QListWidget "
                                "QScrollBar::sub-line:vertical { height: 0px; }\n");
    }

    const skin::SectionLook& button = look.button;
    sheet += Rule(QStringLiteral("QPushButton"))
                 .Colour("background-color", button.color)
                 .Colour("color", button.textColor)
                 .Raw(Border(button.borderColor))
                 .Font(button)
                 .Text();
    sheet += Rule(QStringLiteral("QPushButton:hover"))
                 .Colour("background-color", button.hotColor)
                 .Text();
    sheet +=
        Rule(QStringLiteral("QPushButton:focus")).Colour("border-color", button.hotColor).Text();
    sheet += Rule(QStringLiteral("QPushButton:pressed"))
                 .Colour("background-color", button.pressedColor)
                 .Text();

    const skin::SectionLook& status = look.statusBar;
    sheet +=
        Rule(QStringLiteral("QStatusBar"))
            .Colour("background-color", status.color)
            .Colour("color", status.textColor)
            .Raw(status.borderColor
                     ? QStringLiteral("border-top: 1px solid %1;").arg(Css(*status.borderColor))
                     : QString())
            .Font(status)
            .Text();
    sheet += QStringLiteral("QStatusBar::item { border: none; }\n");
    sheet += Rule(QStringLiteral("QStatusBar QLabel")).Colour("color", status.textColor).Text();

    if (const auto label = LabelColour(look)) {
        sheet +=
            Rule(QStringLiteral("QLabel#sLabel1, QLabel#sLabel2, QLabel#sLabel3, QLabel#sLabel4"))
                .Colour("color", label)
                .Raw(QStringLiteral("background: transparent;"))
                .Text();
    }
    return sheet;
}

} // namespace pinpost::ui
