// Builds the widgets of a dialog template, converting dialog units with the
// base units of the dialog's font.
#pragma once

#include "res/DialogTemplate.h"

#include <QFont>
#include <QRect>

#include <map>

class QWidget;

struct DialogUnits {
    int baseX = 8;    // average character width
    int baseY = 16;   // character height
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(const DialogControl& control) const;
};

// The base units of a font: the average width of the Latin letters and the
// character height, as the dialog manager takes them.
DialogUnits MeasureDialogUnits(const QFont& font);

// The template's font (the face with CJK fallbacks, at its point size).
QFont DialogFont(const DialogTemplate& dialogTemplate);

// Creates every control of the template as a child of dialog; controls with
// an ID are named by it ("1002") and returned by ID.
std::map<int, QWidget*> BuildDialogControls(QWidget* dialog, const DialogTemplate& dialogTemplate,
                                            const DialogUnits& units);
