#pragma once

#include "SkinLook.h"

#include <QColor>
#include <QProxyStyle>

namespace pinpost::ui {

QColor ToQColor(const skin::Rgb& rgb);

// The colour a label standing on a group box takes: the group box's text colour, or the
// window's where the group box is see-through.
std::optional<skin::Rgb> LabelColour(const skin::SkinLook& look);

// Paints the window's controls in the skin's sections: GROUPBOX for the group boxes (the frame
// half a caption down with the caption on it), EDIT for the fields and the list (and the
// list's scroll bar), BUTTON for the push button, STATUSBAR for the status bar. It is set on those
// controls alone, so nothing else the window owns (the banner, a message box) takes the skin; the
// texts' colours and fonts travel in the controls' palettes and fonts, which SkinManager sets. A
// section without a border colour keeps the application style's frame, in the section's palette
// colours.
//
// A style, not a style sheet: a sheet costs a parse, a sheet style over the whole window and a
// polish of every widget at start-up, for a handful of flat rectangles.
class SkinStyle : public QProxyStyle {
public:
    explicit SkinStyle(const skin::SkinLook& look);

    // Where a group box's frame starts below its top: half a caption down, with the caption
    // standing on the frame.
    static constexpr int kGroupFrameTop = 6;
    // The caption's distance from the group box's left edge, its padding either side, and the
    // room its box takes beyond the text's width.
    static constexpr int kCaptionLeft = 7;
    static constexpr int kCaptionPadding = 2;
    static constexpr qreal kCaptionRoom = 7.25;
    static constexpr int kScrollBarWidth = 12;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    // Draws the skinned group box; false where the section leaves it to the base style.
    bool DrawGroupBox(const QStyleOptionComplex* option, QPainter* painter,
                      const QWidget* widget) const;
    bool DrawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                       const QWidget* widget) const;
    bool SkinnedScrollBar(const QWidget* widget) const;

    skin::SkinLook m_look;
};

} // namespace pinpost::ui
