/*
 * Gives both tab pages the same painted background while each keeps its own palette colour for
 * child widgets to inherit.
 */
#include "app/DlgPages.h"

#include <QPainter>

QColor DialogBackground()
{
    return QColor(245, 250, 255);
}

CDlgPage::CDlgPage(const QColor& staticColour, QWidget* parent)
    : QWidget(parent)
{
    // This is a copy, so the new colour takes effect only through setPalette.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, staticColour);
    setPalette(colours);
}

void CDlgPage::paintEvent(QPaintEvent*)
{
    // Both pages paint the dialog's background, whatever their statics use.
    QPainter painter(this);
    painter.fillRect(rect(), DialogBackground());
}

CDlgCard::CDlgCard(QWidget* parent) : CDlgPage(DialogBackground(), parent) {}

CDlgPara::CDlgPara(QWidget* parent) : CDlgPage(QColor(252, 254, 255), parent) {}
