#pragma once

#include "SkinLook.h"

#include <QColor>
#include <QString>

namespace pinpost::ui {

QColor ToQColor(const skin::Rgb& rgb);

// The colour a label standing on a group box takes: the group box's text colour, or the
// window's where the group box is see-through.
std::optional<skin::Rgb> LabelColour(const skin::SkinLook& look);

// The style sheet that draws the window's controls in the skin's sections: GROUPBOX for the
// group boxes, EDIT for the fields and the list, BUTTON for the push button, STATUSBAR for the
// status bar, and the label colour above for the labels. Every rule selects the window's
// controls by their object names, so nothing else the window owns (the banner, the status
// panel, a message box) takes the skin. FORM is drawn through the palette.
QString SkinStyleSheet(const skin::SkinLook& look);

} // namespace pinpost::ui
