/*
 * Paints the skinned controls as flat fills and one-pixel frames from a copy of the look taken at
 * construction. Qt calls the overrides; each handles the elements whose section sets the needed
 * colours and passes the rest to QProxyStyle. Painting and layout must agree, so both use the same
 * helpers: GroupFrame and CaptionOf place the group box's parts, and subControlRect gives the
 * scroll bar's handle for drawing as well as for the mouse. SkinnedScrollBar is the shared test
 * that switches the scroll bar's metrics, geometry and painting together.
 */
#include "SkinStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOption>
#include <cmath>

namespace pinpost::ui {

namespace {

// A one-pixel frame just inside `rect`, drawn edge by edge so no pen or painter transform can
// move it by half a pixel.
void DrawBorder(QPainter* painter, const QRect& rect, const QColor& colour) {
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    // QRect's bottom() and right() are the last row and column inside: for a width of 100 from 0,
    // right() is 99. The corners are painted twice, which does not show with opaque colours.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
}

QRect Inside(const QRect& rect) {
    return rect.adjusted(1, 1, -1, -1);
}

// The border colour of a control: the hot colour while it has the focus.
QColor BorderOf(const skin::SectionLook& look, const QStyleOption* option) {
    // The border colour is dereferenced without a test below, so callers must first check that the
    // section has one.
    if ((option->state & QStyle::State_HasFocus) && look.hotColor)
        return ToQColor(*look.hotColor);
    return ToQColor(*look.borderColor);
}

// A null widget gives false, since qobject_cast passes null through.
bool IsField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

// Only the top edge moves: a box 100 high keeps its bottom and gets a frame 94 high, starting 6
// down.
QRect GroupFrame(const QRect& rect) {
    return rect.adjusted(0, SkinStyle::kGroupFrameTop, 0, 0);
}

// The caption's box on the frame: the caption's width with room either side, measured as the
// window has always drawn it (the box grows by a pixel once the text passes three quarters of
// one), from the group box's left edge.
QRect CaptionOf(const QStyleOptionGroupBox& box, const QWidget* widget) {
    const QFont font = widget ? widget->font() : QApplication::font();
    const qreal text = QFontMetricsF(font).horizontalAdvance(box.text);
    // A text 40.5 wide gives 47.75, so a box of 48; at 40.8 it gives 48.05 and the box becomes 49.
    const int width = static_cast<int>(std::ceil(text + SkinStyle::kCaptionRoom));
    return QRect(box.rect.left() + SkinStyle::kCaptionLeft, box.rect.top(), width,
                 box.fontMetrics.height());
}

} // namespace

QColor ToQColor(const skin::Rgb& rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

std::optional<skin::Rgb> LabelColour(const skin::SkinLook& look) {
    // A see-through group box takes the window's text colour even if it sets its own. The result
    // is empty when the section chosen has none.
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
            // The fill comes from the palette's base, not from the section, and stays one pixel
            // inside so that it leaves the border's pixels alone. Returning skips the base style;
            // a break hands the element on to it.
            painter->fillRect(Inside(option->rect), option->palette.base());
            DrawBorder(painter, option->rect, BorderOf(edit, option));
            return;
        }
        break;
    case PE_FrameLineEdit:
        if (edit.borderColor) {
            // Here only the frame is asked for, so nothing is filled and the field's content stays
            // as it is.
            DrawBorder(painter, option->rect, BorderOf(edit, option));
            return;
        }
        break;
    case PE_PanelStatusBar:
        // Either colour is enough to take over the bar. The border is a single line along the top,
        // painted after the fill so that it stays visible.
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
    // Frame widgets such as the list ask for their frame through this element. The IsField test
    // keeps other framed widgets on the base style.
    if (element == CE_ShapedFrame && m_look.edit.borderColor && IsField(widget)) {
        DrawBorder(painter, option->rect, BorderOf(m_look.edit, option));
        return;
    }
    const skin::SectionLook& button = m_look.button;
    if (element == CE_PushButtonBevel && button.borderColor) {
        std::optional<skin::Rgb> face = button.color;
        // Pressed is tested before hover because a button held down under the mouse has both
        // states. Without a pressed colour, the hover colour may still apply; the last resorts are
        // the section's colour and then the palette.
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

bool SkinStyle::DrawGroupBox(const QStyleOptionComplex* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    const skin::SectionLook& group = m_look.groupBox;
    if (!box)
        return false;
    // See-through wins over a colour, so such a box is never filled.
    const bool filled = !group.seeThrough && group.color;
    if (!group.borderColor) {
        if (filled)
            painter->fillRect(box->rect, ToQColor(*group.color));
        // False lets the base style draw its frame and caption over the fill just painted.
        return false;
    }
    const QRect frame = GroupFrame(box->rect);
    if (filled)
        painter->fillRect(Inside(frame), ToQColor(*group.color));
    DrawBorder(painter, frame, ToQColor(*group.borderColor));
    if (box->text.isEmpty())
        return true;
    // The order matters: the frame runs behind the caption, the caption's background then cuts the
    // line, and the text goes on top.
    const QRect caption = CaptionOf(*box, widget);
    // A see-through group box's caption cuts its frame in the window's colour.
    const std::optional<skin::Rgb> behind = group.seeThrough ? m_look.form.color : group.color;
    if (behind)
        painter->fillRect(caption, ToQColor(*behind));
    // The padding takes 2 pixels off each side of the box in which the text is centred. The box's
    // enabled state decides how the text is drawn.
    drawItemText(painter, caption.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0),
                 Qt::AlignCenter | Qt::TextShowMnemonic, box->palette, box->state & State_Enabled,
                 box->text, QPalette::WindowText);
    return true;
}

// Both colours are required because DrawScrollBar dereferences both, one for the groove and one
// for the handle. Horizontal bars and a null widget give false.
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
    // Asking subControlRect for the handle keeps the painted one exactly where the mouse finds it.
    painter->fillRect(subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget),
                      ToQColor(*m_look.edit.borderColor));
    return true;
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (control == CC_GroupBox && DrawGroupBox(option, painter, widget))
        return;
    if (control == CC_ScrollBar && DrawScrollBar(option, painter, widget))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
    // The same condition as in DrawGroupBox, so the skinned geometry applies just when the skinned
    // frame is drawn. For a 200 by 100 box at the origin, the frame starts at y = 6 and the
    // contents are 198 by 92 from (1, 7).
    if (control == CC_GroupBox && m_look.groupBox.borderColor) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            switch (sub) {
            case SC_GroupBoxFrame:
                return GroupFrame(box->rect);
            case SC_GroupBoxContents:
                return Inside(GroupFrame(box->rect));
            case SC_GroupBoxLabel:
                return CaptionOf(*box, widget);
            default:
                break;
            }
        }
    }
    if (control == CC_ScrollBar && SkinnedScrollBar(widget)) {
        // A groove the bar's full height with a plain handle in it, and no arrow buttons.
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (bar) {
            const QRect groove = bar->rect;
            const int range = bar->maximum - bar->minimum;
            const int length = groove.height();
            int handle = length;
            // The handle's share of the groove is the page's share of the whole. With a range of
            // 300, a page of 100 and a height of 200 it is 100 * 200 / 400 = 50. The 64-bit
            // product cannot overflow, and a range of 0 leaves the handle filling the groove.
            if (range > 0)
                handle = std::max(pixelMetric(PM_ScrollBarSliderMin, option, widget),
                                  static_cast<int>(static_cast<qint64>(bar->pageStep) * length /
                                                   (range + bar->pageStep)));
            // In a bar shorter than the minimum handle, this keeps the travel, length - handle,
            // from going negative.
            handle = std::min(handle, length);
            // In the example above the travel is 150, so position 150 of 300 puts the handle at
            // 75.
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
            // The page areas fill what the handle leaves: with the handle on rows 75 to 124 of
            // 200, this one covers 0 to 74 and the next 125 to 199, without gap or overlap.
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
        // The width also serves as the shortest handle, so the handle is never flatter than a
        // square unless the bar itself is shorter. subControlRect reads this minimum back through
        // pixelMetric.
        if (metric == PM_ScrollBarExtent || metric == PM_ScrollBarSliderMin)
            return kScrollBarWidth;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace pinpost::ui
