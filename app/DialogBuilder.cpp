/*
 * Turns a dialog template into live child widgets. BuildDialogControls takes the entries in order:
 * CreateControl picks the widget by kind and style, PlaceControl converts its rectangle to pixels,
 * and widgets with an ID go into the returned map. The same DialogUnits value scales each
 * rectangle, so it has to be measured from the dialog's font first, and that font must already be
 * set on the dialog, because combo heights come from the widgets themselves.
 */
#include "app/DialogBuilder.h"

#include "app/Controls.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Rounded a * b / c, as the dialog manager scales.
int MulDiv(int a, int b, int c)
{
    // Widened before multiplying, so the product cannot overflow int.
    const long long product = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero because integer division truncates: 5 units at base
    // 7 give (35 + 2) / 4 = 9, while plain division would give 8.
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

QWidget* CreateButton(const DialogControl& control, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(control.caption), parent);
    // Any push button with the focus takes Enter; otherwise the default one.
    button->setAutoDefault(true);
    button->setDefault((control.style & kStyleDefault) != 0);
    return button;
}

QWidget* CreateEdit(const DialogControl& control, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    if (control.style & kStyleLimit2)
        edit->setMaxLength(2);
    return edit;
}

QWidget* CreateMultiEdit(const DialogControl& control, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setVerticalScrollBarPolicy((control.style & kStyleVScroll) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
    // One flag drives both settings: with a horizontal bar long lines run on, without one they
    // wrap at the widget's width, so no text ends up out of reach.
    const bool hscroll = (control.style & kStyleHScroll) != 0;
    edit->setHorizontalScrollBarPolicy(hscroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(hscroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    return edit;
}

QWidget* CreateStatic(const DialogControl& control, QWidget* parent)
{
    const QString caption = QString::fromUtf8(control.caption);
    QLabel* label = (control.style & kStyleNotify) ? new CNotifyLabel(caption, parent)
                                                   : new QLabel(caption, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // QLabel otherwise guesses the format, and a caption that looks like markup would be rendered
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* CreatePicture(const DialogControl& control, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    if (control.style & kStyleBorder)
        picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (control.style & kStyleCentreImage)
        picture->setAlignment(Qt::AlignCenter);
    return picture;
}

QWidget* CreateControl(const DialogControl& control, QWidget* parent)
{
    switch (control.kind) {
    case ControlKind::PushButton: return CreateButton(control, parent);
    case ControlKind::CheckBox: return new QCheckBox(QString::fromUtf8(control.caption), parent);
    case ControlKind::Edit: return CreateEdit(control, parent);
    case ControlKind::MultiEdit: return CreateMultiEdit(control, parent);
    case ControlKind::DropList: return new CDropDownCombo(false, control.style & kStyleSorted, parent);
    case ControlKind::DropDown: return new CDropDownCombo(true, control.style & kStyleSorted, parent);
    case ControlKind::Static: return CreateStatic(control, parent);
    case ControlKind::GroupBox: return new CGroupFrame(QString::fromUtf8(control.caption), parent);
    case ControlKind::Picture: return CreatePicture(control, parent);
    case ControlKind::Tab: return new QTabWidget(parent);
    }
    return nullptr;
}

void PlaceControl(QWidget* widget, const DialogControl& control, const DialogUnits& units)
{
    QRect place = units.Rect(control);
    // A combo's height in the template includes its open list.
    if (control.kind == ControlKind::DropList || control.kind == ControlKind::DropDown)
        place.setHeight(widget->sizeHint().height());
    // The parent's layout plays no part: the geometry is fixed here in the dialog's own pixels.
    widget->setGeometry(place);
}

} // namespace

// Four horizontal units make one base width and eight vertical units one base height; with bases 8
// and 16, both axes come to two pixels a unit.
int DialogUnits::X(int units) const { return MulDiv(units, baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, baseY, 8); }

QRect DialogUnits::Rect(const DialogControl& control) const
{
    // Position and size are rounded separately, so an edge can differ by a pixel from the
    // converted sum: at base 7, x 3 and width 3 give 5 + 5 = 10, but X(6) is 11.
    return QRect(X(control.x), Y(control.y), X(control.cx), Y(control.cy));
}

DialogUnits MeasureDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // Dividing 52 letters' width by 26 gives twice the average, which the +1 and halving round:
    // 390 gives 15, then 8. The minimum of 1 keeps controls from collapsing to zero size.
    units.baseX = qMax(1, (letters / 26 + 1) / 2);
    units.baseY = qMax(1, metrics.height());
    return units;
}

QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font;
    // Families are tried in order, so the later ones serve when the template's face is absent or
    // lacks a glyph.
    font.setFamilies({QString::fromUtf8(dialogTemplate.fontFace), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")});
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

std::map<int, QWidget*> BuildDialogControls(QWidget* dialog, const DialogTemplate& dialogTemplate,
                                            const DialogUnits& units)
{
    // The pointers are borrowed: the dialog owns the widgets as their parent. If an ID occurs
    // twice, the map keeps the later widget, though both remain children.
    std::map<int, QWidget*> controls;
    for (std::size_t i = 0; i < dialogTemplate.controlCount; ++i) {
        const DialogControl& control = dialogTemplate.controls[i];
        QWidget* widget = CreateControl(control, dialog);
        PlaceControl(widget, control, units);
        if (control.style & kStyleHidden)
            widget->hide();
        if (control.kind == ControlKind::GroupBox)
            widget->lower();   // frames stay behind the controls they enclose
        if (control.id != kNoControlId) {
            widget->setObjectName(QString::number(control.id));
            controls[control.id] = widget;
        }
    }
    return controls;
}
