// The two pages of the hidden tab control 1001: "卡片" (template 130) and
// "参数" (template 129). Their controls have no action and the tab control
// is never shown, so the pages carry only their background.
#pragma once

#include <QColor>
#include <QWidget>

class CDlgPage : public QWidget {
public:
    CDlgPage(const QColor& staticColour, QWidget* parent);
    ~CDlgPage() override = default;
    // The background of the page's static controls.
    QColor StaticColour() const { return m_staticColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_staticColour;
};

class CDlgCard final : public CDlgPage {
public:
    explicit CDlgCard(QWidget* parent);
    void OnBnClickedReadDoc() {}   // "读证件" 1018: no action
};

class CDlgPara final : public CDlgPage {
public:
    explicit CDlgPara(QWidget* parent);
    void OnBnClickedRead() {}      // "Read" 1020: no action
};

// The dialog's light background, 0xFFFAF5 as COLORREF.
QColor DialogBackground();
