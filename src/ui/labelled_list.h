#pragma once

#include <QComboBox>

namespace vardelo::ui {

// A drop-down list a screen reader names by its accessible name (the label above it), as it
// names a text field. Qt on Linux gives a plain list its chosen value as its name, so a reader
// says "FTP, list" where the person needs "Transporte, list"; the value is still there as the
// list's value and its selected item.
class LabelledList : public QComboBox {
    Q_OBJECT

public:
    explicit LabelledList(QWidget* parent = nullptr);
};

} // namespace vardelo::ui
