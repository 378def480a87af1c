#include "app/Controls.h"

#include <QMouseEvent>
#include <QPainter>

CDropDownCombo::CDropDownCombo(bool editable, bool sorted, QWidget* parent)
    : QComboBox(parent), m_bSorted(sorted)
{
    setEditable(editable);
    // Entries come only from the handlers; Enter in the edit field belongs
    // to the dialog's default button.
    setInsertPolicy(QComboBox::NoInsert);
}

int CDropDownCombo::AddString(const QString& text)
{
    int index = count();
    if (m_bSorted) {
        index = 0;
        while (index < count() && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    insertItem(index, text);
    return index;
}

void CDropDownCombo::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

CNotifyLabel::CNotifyLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void CNotifyLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click is a double-click notice, not a
    // second click: its release must not log the help text again.
    QLabel::mouseDoubleClickEvent(event);
    m_bDoubleClick = true;
}

void CNotifyLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    const bool secondOfDouble = m_bDoubleClick;
    m_bDoubleClick = false;
    if (!secondOfDouble && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

CGroupFrame::CGroupFrame(const QString& caption, QWidget* parent) : QWidget(parent), m_strCaption(caption)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CGroupFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(frame);
    painter.setPen(Qt::white);
    painter.drawRect(frame.translated(1, 1));

    // The caption interrupts the top line, on the window's own background.
    const int indent = metrics.averageCharWidth();
    const QRect caption(indent, 0, metrics.horizontalAdvance(m_strCaption) + 4, metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, m_strCaption);
}
