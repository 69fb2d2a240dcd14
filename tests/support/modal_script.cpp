/*
 * Answers modal dialogs, which block the code that opens them, from a timer that keeps running in
 * the dialog's own event loop. Each dialog that newly comes to the front takes the next step in
 * line; the destructor reports steps left over and dialogs that came unasked.
 */
#include "modal_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

ModalScript::ModalScript(const std::vector<Step>& steps) : steps_(steps.begin(), steps.end())
{
    Next();
}

ModalScript::~ModalScript()
{
    QVERIFY2(steps_.empty(), "a dialog the script expected did not show");
    QVERIFY2(unexpected_.isEmpty(), qPrintable("a dialog the script did not expect showed: " + unexpected_));
}

void ModalScript::Next()
{
    QTimer::singleShot(10, &checks_, [this] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Only the last dialog is remembered, so one that returns to the front after a message box
        // closes counts as new.
        if (!dialog || dialog == shown_) {
            Next();
            return;
        }
        shown_ = dialog;
        // Scheduled before the step runs, as the step may open a further modal dialog and return
        // only after that one is answered.
        Next();
        if (steps_.empty()) {
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            unexpected_ += (box ? box->text() : dialog->windowTitle()) + " ";
            dialog->close();
            return;
        }
        // Copied because the pop destroys the queued one.
        const Step step = steps_.front();
        steps_.pop_front();
        step(dialog);
    });
}

ModalScript::Step Answer(QMessageBox::StandardButton button, QString* text)
{
    return [button, text](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY2(box, "expected a message box");
        if (text) *text = box->text();
        box->button(button)->click();
    };
}

QFileDialog* AsFileDialog(QWidget* dialog)
{
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    if (!fileDialog) qWarning("expected a file dialog");
    return fileDialog;
}

// The dialog first finishes listing its folder, which selects the name it offers, as a person
// would see before typing.
ModalScript::Step Choose(const QString& name)
{
    return [name](QWidget* dialog) {
        QFileDialog* fileDialog = AsFileDialog(dialog);
        // The wait ends at the signal or after 300 ms, since the listing may already be done.
        QSignalSpy(fileDialog->findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded).wait(300);
        auto* nameField = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        nameField->selectAll();
        QTest::keyClicks(nameField, name);
        QMetaObject::invokeMethod(fileDialog, "accept");  // as the dialog's own button does
    };
}

ModalScript::Step Cancel()
{
    return [](QWidget* dialog) { AsFileDialog(dialog)->reject(); };
}
