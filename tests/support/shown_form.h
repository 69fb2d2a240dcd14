#pragma once

#include "ui/unit1.h"

#include <QTest>

#include <memory>

// A new main window, shown on the offscreen screen; empty if it never got there.
inline std::unique_ptr<TForm1> ShowNewForm()
{
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) form.reset();
    return form;
}
