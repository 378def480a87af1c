// Widgets with the notifications the dialog's handlers are bound to.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>

// A combo box that reports its drop-down before the list opens, so that the
// handler can refill the list first. A sorted combo inserts every new entry
// at its place in case-insensitive order.
class CDropDownCombo final : public QComboBox {
    Q_OBJECT
public:
    CDropDownCombo(bool editable, bool sorted, QWidget* parent);
    // Adds an entry (at its sorted place when sorted); returns its index.
    int AddString(const QString& text);
    void showPopup() override;

signals:
    void dropDown();

private:
    bool m_bSorted;
};

// A static text that reports clicks of the left mouse button.
class CNotifyLabel final : public QLabel {
    Q_OBJECT
public:
    CNotifyLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_bDoubleClick = false;
};

// A group box as the dialog draws it: an etched frame with its caption on
// the top line, transparent inside and to the mouse.
class CGroupFrame final : public QWidget {
    Q_OBJECT
public:
    CGroupFrame(const QString& caption, QWidget* parent);
    QString Caption() const { return m_strCaption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strCaption;
};
