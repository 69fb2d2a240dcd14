/*
 * Runs commands behind a catch of everything and turns what they throw into a modal message box.
 * The box runs its own event loop, so the caller goes on only once the user has dismissed it.
 */
#include "show_failure.h"

#include "application_title.h"
#include "document/failures.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

std::string FailureText(const std::string& message)
{
    if (message.empty()) return message;
    std::size_t last = message.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(message[last]) & 0xC0) == 0x80) --last;  // start of the last UTF-8 character
    // Compared unsigned: the first byte of "あ" is 0xE3, which a signed char would hold as a
    // negative number, below ".".
    return static_cast<unsigned char>(message[last]) > '.' ? message + "." : message;
}

void ShowFailure(const std::exception& failure)
{
    // A widget that still grabs the mouse would take the clicks meant for the box.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    const auto* own = dynamic_cast<const Exception*>(&failure);
    const std::string message = own ? own->Message() : std::string("予期しないエラーが発生しました: ") + failure.what();

    // Either widget may be destroyed while the box is open; its QPointer is then null.
    QPointer<QWidget> activeWindow = QApplication::activeWindow();
    QPointer<QWidget> focused = QApplication::focusWidget();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(ApplicationTitle()), QString::fromStdString(FailureText(message)),
        QMessageBox::Ok, activeWindow);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (activeWindow) activeWindow->activateWindow();
    if (focused) focused->setFocus();
}

void RunCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    } catch (...) {
        ShowFailure(std::runtime_error("不明な種類の失敗"));
    }
}
