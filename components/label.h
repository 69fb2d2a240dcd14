#pragma once

#include <QLabel>

// A label that sizes itself to its text, keeping its top-left corner.
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);

    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
};
