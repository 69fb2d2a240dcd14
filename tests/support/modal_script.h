#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>

// Steps that act on the modal dialogs a command brings up, one step for each dialog in turn,
// as a person would answer them. Make it just before the command; it checks on destruction
// that every step ran.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::initializer_list<Step> steps);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

private:
    void Next();

    std::deque<Step> steps_;
    QPointer<QWidget> shown_;
};

// Presses a button of a message box, keeping its text where `text` is given.
ModalScript::Step Answer(QMessageBox::StandardButton button, QString* text = nullptr);

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
