// Dialog templates as data: the frame of a dialog and its controls, placed
// in dialog units. The dialog program builds its widgets from these tables.
#pragma once

#include <cstddef>

enum class ControlKind {
    PushButton,
    CheckBox,      // auto check box
    Edit,          // single-line edit
    MultiEdit,     // multi-line edit
    DropList,      // drop-down list combo (no edit field)
    DropDown,      // drop-down combo with an edit field
    Static,        // static text
    GroupBox,
    Picture,       // bitmap picture
    Tab,           // tab control
};

enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleHidden = 1u << 0,      // created invisible
    kStyleLimit2 = 1u << 1,      // the edit accepts at most two characters
    kStyleNotify = 1u << 2,      // the static reports clicks
    kStyleDefault = 1u << 3,     // the dialog's default push button
    kStyleSorted = 1u << 4,      // the combo keeps its entries sorted
    kStyleVScroll = 1u << 5,     // vertical scroll bar
    kStyleHScroll = 1u << 6,     // horizontal scroll bar (no line wrap)
    kStyleBorder = 1u << 7,      // thin border
    kStyleCentreImage = 1u << 8, // picture centred in the control
};

constexpr int kNoControlId = -1;   // labels and group boxes

struct DialogControl {
    int id;
    ControlKind kind;
    const char* caption;
    short x, y, cx, cy;   // dialog units
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    short cx, cy;           // dialog units
    const char* fontFace;
    int pointSize;
    const DialogControl* controls;
    std::size_t controlCount;
};

// The main dialog (template 102).
const DialogTemplate& MainDialogTemplate();

// Icon resource 128: the application icon.
constexpr int kAppIconId = 128;
