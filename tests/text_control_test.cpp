#include "editor/view/text_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the widget hears from the text control, in order, as text.
class HeardByTheWidget : public TextControl::Listener {
public:
    bool ChangesListened() const override { return true; }
    bool EditsListened() const override { return true; }
    void ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) override
    {
        heard.push_back("shown from " + Place(changed) + ", selected " + Place(anchor) + "-" + Place(caret) + ", changed at "
            + std::to_string(change->from) + " +" + std::to_string(change->added) + " -" + std::to_string(change->removed));
    }
    void TellEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run) override
    {
        heard.push_back("edited lines " + Line(from) + "-" + Line(to) + " to \"" + units.toStdString() + "\"");
    }
    void TellRefused() override { heard.push_back("refused"); }
    void TellStepOpened() override { heard.push_back("step opened"); }
    void TellStepClosed() override { heard.push_back("step closed"); }

    std::vector<std::string> heard;

private:
    static std::string Place(TextPlace place) { return std::to_string(place.piece) + ":" + std::to_string(place.unit); }
    static std::string Line(LinePlace place) { return std::to_string(place.line) + ":" + std::to_string(place.unit); }
};

std::string Bytes(const TextStore& store)
{
    EditorText bytes;
    store.AppendBytes(bytes);
    return std::string(bytes);
}

// The journal takes an edit as lines and units of the text before it, told after the widget has
// shown it; a step's edits between its opening and its closing; and a refused edit not at all.
TEST(TextControlTest, TheWidgetHearsEachEditAfterItIsDoneAndARefusalAlone)
{
    TextStore store;
    store.Reset("abc\r\ndef\r\nghi");
    HeardByTheWidget widget;
    TextControl control(store, widget);
    control.LowerCapacity(13);  // the bytes it holds

    control.InOneStep([&] {
        control.Edit(store.PlaceOfOffset(2), store.PlaceOfOffset(9), u"X"_qs);  // 5 bytes left
        control.Edit(store.PlaceOfOffset(0), store.PlaceOfOffset(0), u"123456789"_qs);  // 14 bytes
    });
    EXPECT_EQ(Bytes(store), "abXhi");
    EXPECT_EQ(widget.heard,
        (std::vector<std::string>{"step opened", "shown from 0:2, selected 0:3-0:3, changed at 2 +1 -7", "edited lines 0:2-2:1 to \"X\"",
            "refused", "step closed"}));
    EXPECT_FALSE(control.StepIsOpen());

    // The step undoes whole, and the text is as it was read.
    widget.heard.clear();
    EXPECT_TRUE(control.Undo());
    EXPECT_EQ(Bytes(store), "abc\r\ndef\r\nghi");
    EXPECT_EQ(widget.heard.size(), 1u);
    EXPECT_FALSE(control.Undo());
    EXPECT_FALSE(control.IsModified());
}

}  // namespace
