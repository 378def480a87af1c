#include "Controls.h"

#include <QMouseEvent>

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

void CNotifyLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
