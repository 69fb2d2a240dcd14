#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

// Steps that act on the modal dialogs a command brings up, one step for each dialog in turn,
// as a person would answer them. Make it just before the command; it checks on destruction
// that every step ran and that no other dialog showed (such a dialog is closed, so the command
// does not wait for it). With no steps, it checks that the command shows no dialog.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::initializer_list<Step> steps = {}) : ModalScript(std::vector<Step>(steps)) { }
    explicit ModalScript(const std::vector<Step>& steps);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

private:
    void Next();

    std::deque<Step> steps_;
    QPointer<QWidget> shown_;
    QString unexpected_;
    QObject checks_;  // pending checks end with the script
};

// Presses a button of a message box, keeping its text where `text` is given.
ModalScript::Step Answer(QMessageBox::StandardButton button, QString* text = nullptr);

// The dialog as a file dialog; null, with a warning, when it is another kind.
QFileDialog* AsFileDialog(QWidget* dialog);

// Types a name into a file dialog and accepts it.
ModalScript::Step Choose(const QString& name);

// Cancels a file dialog.
ModalScript::Step Cancel();

inline QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
