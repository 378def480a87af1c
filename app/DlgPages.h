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

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CDlgCard final : public CDlgPage {
public:
    explicit CDlgCard(QWidget* parent);
};

class CDlgPara final : public CDlgPage {
public:
    explicit CDlgPara(QWidget* parent);
};

// The dialog's light background, 0xFFFAF5 as COLORREF.
QColor DialogBackground();
