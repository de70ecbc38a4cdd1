#pragma once

#include <QWidget>
#include <span>
#include <string_view>

#include "ui_DescriptionForm.h"

/// The one window that shows either the Description or the To-do text. It
/// is made once, at start-up, and filled afresh on every choice.
class TDescriptionForm : public QWidget {
    Q_OBJECT
public:
    explicit TDescriptionForm(QWidget* parent = nullptr);

public slots:
    void ShowDescription();
    void ShowToDo();

private:
    void showText(std::string_view caption, std::span<const std::string_view> lines);

    Ui::DescriptionForm m_ui;
};
