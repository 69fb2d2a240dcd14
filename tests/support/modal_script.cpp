#include "modal_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

ModalScript::ModalScript(std::initializer_list<Step> steps) : steps_(steps)
{
    Next();
}

ModalScript::~ModalScript()
{
    QVERIFY2(steps_.empty(), "a dialog the script expected did not show");
}

void ModalScript::Next()
{
    if (steps_.empty()) return;
    QTimer::singleShot(10, [this] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == shown_) {
            Next();
            return;
        }
        shown_ = dialog;
        const Step step = steps_.front();
        steps_.pop_front();
        Next();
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
