#include "SkinStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringList>
#include <QStyleOption>
#include <initializer_list>

namespace pinpost::ui {

namespace {

// A one-pixel frame just inside `rect`, drawn edge by edge so no pen or painter transform can
// move it by half a pixel.
void DrawBorder(QPainter* painter, const QRect& rect, const QColor& colour) {
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
}

QRect Inside(const QRect& rect) {
    return rect.adjusted(1, 1, -1, -1);
}

// The border colour of a control: the hot colour while it has the focus.
QColor BorderOf(const skin::SectionLook& look, const QStyleOption* option) {
    if ((option->state & QStyle::State_HasFocus) && look.hotColor)
        return ToQColor(*look.hotColor);
    return ToQColor(*look.borderColor);
}

bool IsField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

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

} // namespace

QColor ToQColor(const skin::Rgb& rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

std::optional<skin::Rgb> LabelColour(const skin::SkinLook& look) {
    if (look.groupBox.seeThrough || !look.groupBox.textColor)
        return look.form.textColor;
    return look.groupBox.textColor;
}

// The base is a style of the application's own kind, owned by this one: the application's
// style itself must not take this style as its proxy.
SkinStyle::SkinStyle(const skin::SkinLook& look)
    : QProxyStyle(QApplication::style()->name()), m_look(look) {}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    const skin::SectionLook& edit = m_look.edit;
    switch (element) {
    case PE_PanelLineEdit:
        if (edit.borderColor) {
            painter->fillRect(Inside(option->rect), option->palette.base());
            DrawBorder(painter, option->rect, BorderOf(edit, option));
            return;
        }
        break;
    case PE_FrameLineEdit:
        if (edit.borderColor) {
            DrawBorder(painter, option->rect, BorderOf(edit, option));
            return;
        }
        break;
    case PE_PanelStatusBar:
        if (m_look.statusBar.color || m_look.statusBar.borderColor) {
            if (m_look.statusBar.color)
                painter->fillRect(option->rect, ToQColor(*m_look.statusBar.color));
            if (m_look.statusBar.borderColor)
                painter->fillRect(QRect(option->rect.topLeft(), QSize(option->rect.width(), 1)),
                                  ToQColor(*m_look.statusBar.borderColor));
            return;
        }
        break;
    case PE_FrameStatusBarItem:
        return; // the panel stands on the bar without a frame of its own
    case PE_FrameFocusRect:
        return; // focus shows in the border colour
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    if (element == CE_ShapedFrame && m_look.edit.borderColor && IsField(widget)) {
        DrawBorder(painter, option->rect, BorderOf(m_look.edit, option));
        return;
    }
    const skin::SectionLook& button = m_look.button;
    if (element == CE_PushButtonBevel && button.borderColor) {
        std::optional<skin::Rgb> face = button.color;
        if ((option->state & State_Sunken) && button.pressedColor)
            face = button.pressedColor;
        else if ((option->state & State_MouseOver) && button.hotColor)
            face = button.hotColor;
        painter->fillRect(Inside(option->rect),
                          face ? QBrush(ToQColor(*face)) : option->palette.button());
        DrawBorder(painter, option->rect, BorderOf(button, option));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool SkinStyle::SkinnedScrollBar(const QWidget* widget) const {
    const auto* bar = qobject_cast<const QScrollBar*>(widget);
    return bar && bar->orientation() == Qt::Vertical && m_look.edit.color &&
           m_look.edit.borderColor;
}

bool SkinStyle::DrawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                              const QWidget* widget) const {
    if (!SkinnedScrollBar(widget))
        return false;
    painter->fillRect(option->rect, ToQColor(*m_look.edit.color));
    painter->fillRect(subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget),
                      ToQColor(*m_look.edit.borderColor));
    return true;
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar && DrawScrollBar(option, painter, widget))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
    if (control == CC_ScrollBar && SkinnedScrollBar(widget)) {
        // A groove the bar's full height with a plain handle in it, and no arrow buttons.
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (bar) {
            const QRect groove = bar->rect;
            const int range = bar->maximum - bar->minimum;
            const int length = groove.height();
            int handle = length;
            if (range > 0)
                handle = std::max(pixelMetric(PM_ScrollBarSliderMin, option, widget),
                                  static_cast<int>(static_cast<qint64>(bar->pageStep) * length /
                                                   (range + bar->pageStep)));
            handle = std::min(handle, length);
            const int top = groove.top() +
                            sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                    length - handle, bar->upsideDown);
            const QRect slider(groove.left(), top, groove.width(), handle);
            switch (sub) {
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
                return {};
            case SC_ScrollBarGroove:
                return groove;
            case SC_ScrollBarSlider:
                return slider;
            case SC_ScrollBarSubPage:
                return QRect(groove.left(), groove.top(), groove.width(), top - groove.top());
            case SC_ScrollBarAddPage:
                return QRect(groove.left(), slider.bottom() + 1, groove.width(),
                             groove.bottom() - slider.bottom());
            default:
                break;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    if (SkinnedScrollBar(widget)) {
        if (metric == PM_ScrollBarExtent || metric == PM_ScrollBarSliderMin)
            return kScrollBarWidth;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QString GroupBoxStyleSheet(const skin::SkinLook& look) {
    return GroupBoxRules(look);
}

} // namespace pinpost::ui
