#include "app/application.h"
#include "document/dat_file.h"
#include "editor/edit_journal.h"
#include "editor/memo.h"
#include "editor/store/text_store.h"
#include "support/journal_bytes.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// The journals in a folder.
std::vector<std::string> JournalsIn(const std::string& folder)
{
    std::vector<std::string> paths;
    if (!std::filesystem::exists(folder)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".journal") paths.push_back(entry.path().string());
    return paths;
}

// An editor keeping a journal of its text, read from a file.
struct Session {
    Session(const std::string& folder, const std::string& source) : memo(std::make_unique<TMemo>())
    {
        journal = std::make_unique<EditJournal>(*memo, folder);
        LoadDatFile(source, *memo);
        memo->SetUnmodified();
        journal->Based(source);
    }
    Session(std::unique_ptr<TMemo> memo, std::unique_ptr<EditJournal> journal) : memo(std::move(memo)), journal(std::move(journal)) { }

    void Save(const std::string& path)
    {
        SaveDatFile(path, *memo);
        memo->SetUnmodified();
        journal->Based(path);
    }

    std::unique_ptr<TMemo> memo;
    std::unique_ptr<EditJournal> journal;  // goes first
};

// A new start's restore of the journal left in the folder; an empty editor where none is left.
Session RestoreFrom(const std::string& folder)
{
    auto memo = std::make_unique<TMemo>();
    auto journal = std::make_unique<EditJournal>(*memo, folder);
    const auto paths = JournalsIn(folder);
    if (paths.size() == 1) {
        auto file = HeldFile::TryHold(paths[0]);
        const auto contents = DecodeJournal(file->ReadAll());
        if (contents && journal->Restore(std::move(*file), *contents) != EditJournal::Restored::Done) memo->ReplaceText({});
    }
    return {std::move(memo), std::move(journal)};
}

// What the lines of a source are made of; ManyBlocks: thousands of short Japanese lines, the
// last of them empty; InParts: Japanese lines, one of them too long to lay out at once.
enum class Lines { ShortAscii, LongAscii, ShortJapanese, LongJapanese, ManyBlocks, InParts };

// Two-byte characters, a character of two codes (87 9A and 81 E6), a byte that is no character.
const std::vector<std::string> JapaneseBytes = {"\x88\x9f", "\x82\xa0", "\x87\x9a", "\x80", "a"};
const std::vector<QString> TypedTexts = {QStringLiteral("x"), QStringLiteral("\u3042"), QStringLiteral("\u2235"), QStringLiteral("\uf780"),
    QStringLiteral("ab\ncd"), QStringLiteral("\n"), QStringLiteral("\u65e5\u672c")};

std::string SourceOf(Lines lines, std::mt19937& random)
{
    const bool japanese = lines != Lines::ShortAscii && lines != Lines::LongAscii;
    const bool longLines = lines == Lines::LongAscii || lines == Lines::LongJapanese || lines == Lines::InParts;
    std::string text;
    for (int line = 0, count = longLines ? 5 : lines == Lines::ManyBlocks ? 4000 : 30; line < count; ++line) {
        if (line > 0) text += "\r\n";
        std::size_t length = longLines ? 600 + random() % 2000 : random() % 40;
        if (lines == Lines::InParts && line == 2) length = 45'000 + random() % 10'000;
        for (std::size_t i = 0; i < length; ++i)
            text += japanese ? JapaneseBytes[random() % JapaneseBytes.size()] : std::string(1, static_cast<char>('a' + random() % 26));
    }
    if (lines == Lines::ManyBlocks) text += "\r\n";
    return text;
}

// The editor after each entry of the journal it kept, and the journal's bytes after each.
struct MadeJournal {
    std::vector<std::string> texts;  // before any entry, then after each
    std::string bytes;
    std::string path;
};

}  // namespace

Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(JournalEntry)
Q_DECLARE_METATYPE(std::vector<JournalEntry>)

class JournalReplayTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchFolder>();
        folder = scratch->File("state");
        source = scratch->File("a.dat");
    }
    void cleanup() { scratch.reset(); }

    void RestoresTheTextAtTheKillAfterRandomEditsSavesUndoAndRedo_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<unsigned>("seed");
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            QTest::addRow("short ASCII lines, seed %u", seed) << Lines::ShortAscii << seed;
            QTest::addRow("ASCII lines longer than a piece, seed %u", seed) << Lines::LongAscii << seed;
            QTest::addRow("short Japanese lines, seed %u", seed) << Lines::ShortJapanese << seed;
            QTest::addRow("Japanese lines longer than a piece, seed %u", seed) << Lines::LongJapanese << seed;
        }
        for (const unsigned seed : {1u, 2u, 3u, 4u}) QTest::addRow("a line laid out in parts, seed %u", seed) << Lines::InParts << seed;
    }

    void RestoresTheTextAtTheKillAfterRandomEditsSavesUndoAndRedo()
    {
        QFETCH(Lines, lines);
        QFETCH(unsigned, seed);
        RandomSessionRestores(lines, seed, false);
    }

    // The same with the whole text selected and replaced by a key now and then, typing going on
    // after it some times (merged into that step), in texts of one block and of many.
    void RestoresTheTextAtTheKillAfterSelectingAllAndTypingAmongEditsSavesUndoAndRedo_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<unsigned>("seed");
        for (const unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
            QTest::addRow("short Japanese lines, seed %u", seed) << Lines::ShortJapanese << seed;
            QTest::addRow("Japanese lines longer than a piece, seed %u", seed) << Lines::LongJapanese << seed;
            QTest::addRow("lines of many blocks ending in an empty line, seed %u", seed) << Lines::ManyBlocks << seed;
        }
    }

    void RestoresTheTextAtTheKillAfterSelectingAllAndTypingAmongEditsSavesUndoAndRedo()
    {
        QFETCH(Lines, lines);
        QFETCH(unsigned, seed);
        RandomSessionRestores(lines, seed, true);
    }

private:
    void RandomSessionRestores(Lines lines, unsigned seed, bool selectingAll)
    {
        std::mt19937 random(seed);
        WriteBytes(source, SourceOf(lines, random));
        Session session(folder, source);
        TMemo& memo = *session.memo;
        for (int step = 0; step < 120; ++step) {
            const int length = memo.PlainTextLength();
            const int at = static_cast<int>(random() % static_cast<unsigned>(length + 1));
            const int span = random() % 4 == 0 ? static_cast<int>(random() % 2500) : static_cast<int>(random() % 4);
            const int to = std::min(length, at + span);
            switch (random() % (selectingAll ? 14 : 12)) {
            case 0:
            case 1:
            case 2:
                memo.SetSelection(at, to);
                memo.insertPlainText(TypedTexts[random() % TypedTexts.size()]);
                break;
            case 3:
                memo.SetSelection(at, to);
                memo.DeleteSelection();
                break;
            case 4:
            case 5:
                memo.SetSelection(at, at);
                QTest::keyClicks(&memo, "pq");  // a run of typing, merged into one step
                break;
            case 6:
                memo.undo();
                break;
            case 7:
                memo.redo();
                break;
            case 8:  // what typing left, or letters as read, case folded, and back
                memo.ReplaceAll(
                    random() % 2 ? u"pq" : u"A", false, random() % 2 ? u"\u5B57" : u"a", [](std::size_t, std::size_t) { return true; });
                break;
            case 9:  // a selection dragged and dropped within the editor
                memo.SetSelection(at, to);
                memo.MoveSelectionTo(static_cast<int>(random() % static_cast<unsigned>(length + 1)));
                break;
            case 12:
            case 13:
                QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(&memo, random() % 2 ? "x" : "xyz");
                break;
            default:
                session.Save(source);
                break;
            }
        }
        session.journal->BringUpToDate();
        const std::string atTheKill = memo.Text();
        const bool modified = memo.IsModified();
        session.journal.reset();  // as a killed program leaves it, brought up to date

        // A journal may stay over a text undone back to its file.
        const bool kept = JournalsIn(folder).size() == 1;
        QVERIFY(kept || (!modified && JournalsIn(folder).empty()));
        Session restored = RestoreFrom(folder);
        QCOMPARE(kept ? restored.memo->Text() : ReadBytes(source), atTheKill);
        QVERIFY(restored.journal->LastReplayed().whole);
    }

private slots:
    // Lines of many blocks (a block holds about a thousand pieces of 1 KiB), Japanese and ASCII,
    // as read and after edits: each place's line and units agree with the text as shown, and
    // come back to the same place; a unit past its line, or a line past the text, has none.
    void LinePlacesAgreeWithTheTextInLinesOfManyBlocks()
    {
        std::mt19937 random(7);
        std::string text;
        for (const std::size_t length : {10u, 3'000'000u, 0u, 5u, 2'500'000u, 7u}) {
            for (std::size_t i = 0; i < length;) {
                const std::string& character = JapaneseBytes[random() % JapaneseBytes.size()];
                text += character;
                i += character.size();
            }
            text += "\r\n";
        }
        TextStore store;
        store.Reset(EditorText(text));
        for (int round = 0; round < 3; ++round) {
            std::u16string shown;
            for (std::size_t piece = 0; piece < store.PieceCount(); ++piece) {
                shown += store.Units(piece);
                if (store.Piece(piece).EndsLine()) shown += u'\n';
            }
            std::vector<std::size_t> lineStarts{0};
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (shown[i] == u'\n') lineStarts.push_back(i + 1);
            QCOMPARE(store.LineCount(), lineStarts.size());
            for (int probe = 0; probe < 300; ++probe) {
                const std::size_t offset = random() % (shown.size() + 1);
                const TextPlace place = store.Normalized(store.PlaceOfOffset(offset));
                const std::size_t line
                    = static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin()) - 1;
                const LinePlace expected{line, offset - lineStarts[line]};
                QCOMPARE(store.LinePlaceOf(place), expected);
                QCOMPARE(store.TextPlaceOf(expected), std::optional(place));
                const std::size_t lineLength = (line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : shown.size()) - lineStarts[line];
                QCOMPARE(store.TextPlaceOf({line, lineLength + 1}), std::nullopt);
            }
            QCOMPARE(store.TextPlaceOf({store.LineCount(), 0}), std::nullopt);
            // Edits cut the long lines' pieces otherwise and split their blocks.
            for (int edit = 0; edit < 40; ++edit) {
                const TextPlace at = store.PlaceOfOffset(random() % (shown.size() + 1));
                const TextPlace to = store.PlaceOfOffset(store.OffsetOf(at) + random() % 3000);
                store.Replace(
                    store.Normalized(at), store.Normalized(to), edit % 7 == 0 ? u"\u3042\n" : std::u16string(random() % 1500, u'x'));
            }
        }
    }

    // A fresh read cuts the 1,500 a into pieces of 1 KiB and the rest; the store had cut them
    // where the edit before the save left them.
    void ASaveBetweenEditsInALineLongerThanAPieceRestoresTheirText()
    {
        const std::string as(1500, 'a');
        WriteBytes(source, as + "\r\nbbb");
        {
            Session session(folder, source);
            session.memo->SetSelection(0, 0);
            QTest::keyClicks(session.memo.get(), "X");
            session.Save(source);
            session.memo->SetSelection(1502, 1502);
            QTest::keyClicks(session.memo.get(), "Y");
            QCOMPARE(session.memo->Text(), "X" + as + "\r\nYbbb");
        }
        Session restored = RestoreFrom(folder);
        QCOMPARE(restored.memo->Text(), "X" + as + "\r\nYbbb");
        QVERIFY(restored.journal->LastReplayed().whole);
        // and the next start restores it again
        restored.journal.reset();
        QCOMPARE(RestoreFrom(folder).memo->Text(), "X" + as + "\r\nYbbb");
    }

    // Replacing every match is a step of the history of its own, which the journal keeps as such:
    // it comes back with the edits around it, undone and redone as it was, before and after a save.
    void ReplacingEveryMatchComesBackWithTheEditsAroundIt()
    {
        const auto keepGoing = [](std::size_t, std::size_t) { return true; };
        WriteBytes(source, "a,b,c\r\n" + std::string(1500, 'a') + ",\r\n\x88\x9f,");
        std::string atTheKill;
        {
            Session session(folder, source);
            TMemo& memo = *session.memo;
            QCOMPARE(memo.ReplaceAll(u",", true, u"\t", keepGoing).value(), 4u);
            memo.SetSelection(0, 0);
            QTest::keyClicks(&memo, "X");
            QCOMPARE(memo.ReplaceAll(u"A", false, u"\u5B57", keepGoing).value(), 1501u);
            memo.undo();
            memo.redo();
            atTheKill = memo.Text();
        }
        Session restored = RestoreFrom(folder);
        QCOMPARE(restored.memo->Text(), atTheKill);
        QVERIFY(restored.journal->LastReplayed().whole);

        restored.Save(source);
        const std::string saved = restored.memo->Text();
        restored.memo->ReplaceAll(u"\t", true, u";;", keepGoing);
        restored.memo->SetSelection(3, 3);
        QTest::keyClicks(restored.memo.get(), "yz");
        restored.memo->undo();
        atTheKill = restored.memo->Text();
        QVERIFY(atTheKill != saved);
        restored.journal.reset();
        restored.memo.reset();
        Session again = RestoreFrom(folder);
        QCOMPARE(again.memo->Text(), atTheKill);
        again.memo->undo();  // the replacement after the save, taken back as it was made
        QCOMPARE(again.memo->Text(), saved);
    }

    // A selection dragged within the editor and dropped moves as one step of the history: its
    // deletion and its insertion at the drop place come back as that one step, undone and redone
    // whole, at the journal's start and after a save as well as after other edits.
    void ASelectionMovedWithinTheEditorComesBackAsTheOneStepItWas_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a move, then an undo") << QStringList{"move", "undo"};
        QTest::newRow("an edit, a move, an undo") << QStringList{"type", "move", "undo"};
        QTest::newRow("an edit, a move, typing, two undos") << QStringList{"type", "move", "type", "undo", "undo"};
        QTest::newRow("an edit, a move, an undo, a redo") << QStringList{"type", "move", "undo", "redo"};
        QTest::newRow("a move right after the read") << QStringList{"move"};
        QTest::newRow("a move after a save") << QStringList{"type", "save", "move"};
        QTest::newRow("a move after a save, an undo, a redo") << QStringList{"type", "save", "move", "undo", "redo"};
        QTest::newRow("typing after a move, then two undos") << QStringList{"move", "type", "undo", "undo"};
        QTest::newRow("two moves, an undo, a redo") << QStringList{"move", "move", "undo", "redo"};
        QTest::newRow("a move over the redo of an edit") << QStringList{"type", "undo", "move", "redo"};
    }

    void ASelectionMovedWithinTheEditorComesBackAsTheOneStepItWas()
    {
        QFETCH(QStringList, steps);
        WriteBytes(source,
            "abc\r\n\x88\x9f\x82\xa0"
            "def\r\nghi");
        Session session(folder, source);
        TMemo& memo = *session.memo;
        // Forward over a line end, then back to the start.
        const std::pair<int, int> moved[] = {{1, 5}, {6, 8}};
        const int dropped[] = {9, 0};
        int moves = 0;
        for (const QString& step : steps) {
            if (step == "move") {
                memo.SetSelection(moved[moves].first, moved[moves].second);
                memo.MoveSelectionTo(dropped[moves++]);
            } else if (step == "type") {
                memo.SetSelection(2, 2);
                QTest::keyClicks(&memo, "pq");
            } else if (step == "undo") {
                memo.undo();
            } else if (step == "redo") {
                memo.redo();
            } else {
                session.Save(source);
            }
        }
        const std::string atTheKill = memo.Text();
        session.journal.reset();

        Session restored = RestoreFrom(folder);
        QCOMPARE(restored.memo->Text(), atTheKill);
        QVERIFY(restored.journal->LastReplayed().whole);
        // The history came back too.
        for (TMemo* each : {&memo, restored.memo.get()}) each->undo();
        QCOMPARE(restored.memo->Text(), memo.Text());
        for (TMemo* each : {&memo, restored.memo.get()}) each->redo();
        QCOMPARE(restored.memo->Text(), memo.Text());
    }

    // Ctrl+A and a key over many blocks, saved, undone and redone: undone past the save, the
    // journal begins anew from the text's own bytes; redone back to the saved text, nothing is
    // unsaved and the journal goes, rather than beginning anew from the whole text again; typing
    // after that keeps a journal over the saved file. Each restores the text byte for byte.
    void AnUndoOrARedoBackToTheSavedTextRemovesTheJournal()
    {
        std::mt19937 random(5);
        const std::string read = SourceOf(Lines::ManyBlocks, random);
        WriteBytes(source, read);
        Session session(folder, source);
        TMemo& memo = *session.memo;
        // What a kill now would leave: the journal restored from a copy of the folder, as the
        // session holds its own.
        const std::string copy = scratch->File("copy");
        const auto restoredText = [&] {
            session.journal->BringUpToDate();
            if (JournalsIn(folder).empty()) return std::optional<std::string>();
            std::filesystem::remove_all(copy);
            std::filesystem::copy(folder, copy);
            Session restored = RestoreFrom(copy);
            return std::optional(restored.memo->Text());
        };
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&memo, "xy");
        QCOMPARE(restoredText(), std::optional<std::string>("xy"));
        session.Save(source);
        QCOMPARE(restoredText(), std::nullopt);
        memo.undo();
        QCOMPARE(restoredText(), std::optional(read));
        QCOMPARE(DecodeJournal(ReadBytes(JournalsIn(folder).at(0)))->base.kind, JournalBase::Kind::Text);
        memo.redo();
        QVERIFY(!memo.IsModified());
        QCOMPARE(restoredText(), std::nullopt);
        memo.undo();
        QCOMPARE(restoredText(), std::optional(read));
        memo.redo();
        QCOMPARE(restoredText(), std::nullopt);
        QTest::keyClicks(&memo, "z");
        QCOMPARE(restoredText(), std::optional<std::string>("xyz"));
        QCOMPARE(DecodeJournal(ReadBytes(JournalsIn(folder).at(0)))->base.kind, JournalBase::Kind::File);
    }

    // Undoing past a save starts the journal anew from the text's own bytes; where the text then
    // holds a character a DAT file cannot, the user is told once, and the journal is taken up
    // again once the character is gone.
    void AnUndoPastASaveToATextTheJournalCannotHoldIsToldAndTakenUpAgain()
    {
        WriteBytes(source, "abc");
        {
            Session session(folder, source);
            TMemo& memo = *session.memo;
            QSignalSpy stopped(session.journal.get(), &EditJournal::KeepingStopped);
            QSignalSpy resumed(session.journal.get(), &EditJournal::KeepingResumed);
            memo.SetSelection(3, 3);
            QTest::keyClicks(&memo, "x");
            session.Save(source);
            memo.undo();
            memo.insertPlainText(QStringLiteral("\U0001F600"));
            session.journal->BringUpToDate();
            QCOMPARE(stopped.count(), 1);
            QCOMPARE(stopped.at(0).at(0).toInt(), EILSEQ);
            QTest::keyClick(&memo, Qt::Key_Backspace);
            session.journal->BringUpToDate();
            QTest::keyClicks(&memo, "z");
            session.journal->BringUpToDate();
            QCOMPARE(stopped.count(), 1);
            QCOMPARE(resumed.count(), 1);
            QCOMPARE(memo.Text(), "abcz");
        }
        QCOMPARE(RestoreFrom(folder).memo->Text(), "abcz");
    }

    void ASaveBetweenEditsInJapaneseTextRestoresTheCharacterWhereItWasTyped()
    {
        std::string line;
        for (int i = 0; i < 600; ++i) line += "\x88\x9f";
        WriteBytes(source, line + "\r\nabc");
        std::string expected = "aa";
        for (int i = 0; i < 512; ++i) expected += "\x88\x9f";
        expected += "Z" + line.substr(1024) + "\r\nabc";
        {
            Session session(folder, source);
            session.memo->SetSelection(0, 0);
            QTest::keyClicks(session.memo.get(), "aa");
            session.Save(source);
            session.memo->SetSelection(0, 0);
            for (int i = 0; i < 514; ++i) QTest::keyClick(session.memo.get(), Qt::Key_Right);
            QTest::keyClicks(session.memo.get(), "Z");
            QCOMPARE(session.memo->Text(), expected);
        }
        QCOMPARE(RestoreFrom(folder).memo->Text(), expected);
    }

    // Every cut of a small journal restores the text after its last whole entry, and tells of
    // no damage: a crash cuts a journal so.
    void AJournalCutShortRestoresTheTextAfterItsLastWholeEntry()
    {
        const MadeJournal made = MakeJournal();
        const std::size_t headerEnd = DecodeJournal(made.bytes)->marks[0].end;
        for (std::size_t cut = 0; cut <= made.bytes.size(); ++cut) {
            const std::string bytes = made.bytes.substr(0, cut);
            const auto journal = DecodeJournal(bytes);
            QCOMPARE(bool(journal), cut >= headerEnd);
            if (!journal) continue;
            QVERIFY2(!journal->damaged, qPrintable(QString::number(cut)));
            CheckRestored(made, bytes, journal->entries.size(), true);
        }
    }

    void ADamagedJournalRestoresTheTextAfterItsLastGoodEntry_data()
    {
        QTest::addColumn<int>("damage");  // 0: an entry copied, 1: dropped, 2: a bit of it flipped
        QTest::addColumn<int>("entry");
        for (int entry = 0; entry < 6; ++entry) {
            QTest::addRow("entry %d copied", entry) << 0 << entry;
            QTest::addRow("entry %d dropped", entry) << 1 << entry;
            QTest::addRow("a bit of entry %d flipped", entry) << 2 << entry;
        }
    }

    void ADamagedJournalRestoresTheTextAfterItsLastGoodEntry()
    {
        QFETCH(int, damage);
        QFETCH(int, entry);
        const MadeJournal made = MakeJournal();
        const auto whole = DecodeJournal(made.bytes);
        QCOMPARE(whole->entries.size(), std::size_t{6});
        const std::size_t start = whole->marks[entry].end;
        const std::size_t end = whole->marks[entry + 1].end;
        const std::string entryBytes = made.bytes.substr(start, end - start);
        if (damage == 2) {
            for (std::size_t bit = 0; bit < 8 * entryBytes.size(); ++bit) {
                std::string bytes = made.bytes;
                bytes[start + bit / 8] = static_cast<char>(bytes[start + bit / 8] ^ (1 << bit % 8));
                QVERIFY2(DecodeJournal(bytes)->damaged, qPrintable(QString::number(bit)));
                CheckRestored(made, bytes, entry, false);
            }
            return;
        }
        std::string bytes = made.bytes;
        if (damage == 0)
            bytes.insert(end, entryBytes);
        else
            bytes.erase(start, end - start);
        const bool last = entry == 5;
        // A last entry dropped leaves a whole journal of the rest.
        QCOMPARE(DecodeJournal(bytes)->damaged, !(damage == 1 && last));
        CheckRestored(made, bytes, damage == 0 ? entry + 1 : entry, damage == 1 && last);

        // The restored journal goes on from its last good entry.
        WriteBytes(made.path, bytes);
        std::string typed;
        {
            Session restored = RestoreFrom(folder);
            restored.memo->SetSelection(4, 4);
            QTest::keyClicks(restored.memo.get(), "k");
            typed = restored.memo->Text();
        }
        QCOMPARE(RestoreFrom(folder).memo->Text(), typed);
        QVERIFY(!DecodeJournal(ReadBytes(made.path))->damaged);
    }

    void AFlippedBitInTheHeaderLeavesNoJournalToReplay()
    {
        const MadeJournal made = MakeJournal();
        const std::size_t headerEnd = DecodeJournal(made.bytes)->marks[0].end;
        for (std::size_t bit = 0; bit < 8 * headerEnd; ++bit) {
            std::string bytes = made.bytes;
            bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << bit % 8));
            QVERIFY2(!DecodeJournal(bytes), qPrintable(QString::number(bit)));
        }
    }

    // Hand-made entries, each chained as the editor chains them, after one that makes two lines.
    void AnEntryNamingWhatTheTextHasNotIsRefused_data()
    {
        QTest::addColumn<JournalEntry>("refused");
        const auto edit = [](JournalPlace from, JournalPlace to) { return JournalEntry{JournalEntry::Kind::Edit, from, to, u"!", 0}; };
        QTest::newRow("a line past the last") << edit({2, 0}, {2, 0});
        QTest::newRow("a line far past the last") << edit({5'000'000'000, 0}, {5'000'000'000, 0});
        QTest::newRow("a unit past its line's end") << edit({0, 5}, {0, 5});
        QTest::newRow("a unit past the text's end") << edit({1, 3}, {1, 3});
        QTest::newRow("a unit far past the text's end") << edit({1, 0}, {1, 5'000'000'000});
        QTest::newRow("between the halves of a surrogate pair") << edit({0, 3}, {0, 3});
        QTest::newRow("an end before its start") << edit({1, 1}, {0, 1});
        QTest::newRow("a redo with nothing to redo") << JournalEntry{JournalEntry::Kind::Redo, {}, {}, {}, 0};
    }

    void AnEntryNamingWhatTheTextHasNotIsRefused()
    {
        QFETCH(JournalEntry, refused);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/unsaved-x.journal";
        std::string bytes = EncodeJournalBase({});
        AppendJournalEntry(bytes, {JournalEntry::Kind::Edit, {0, 0}, {0, 0}, u"ab\U0001F600\nab", 0});
        const std::size_t good = bytes.size();
        AppendJournalEntry(bytes, refused);
        AppendJournalEntry(bytes, {JournalEntry::Kind::Edit, {0, 0}, {0, 0}, u"after", 0});
        WriteBytes(path, bytes);
        {
            Session restored = RestoreFrom(folder);
            QCOMPARE(restored.memo->toPlainText(), QStringLiteral("ab\U0001F600\nab"));
            QCOMPARE(restored.journal->LastReplayed().entries, std::size_t{1});
            QVERIFY(!restored.journal->LastReplayed().whole);
        }
        // The journal stays, up to its last good entry.
        QCOMPARE(JournalsIn(folder), std::vector{path});
        QCOMPARE(ReadBytes(path), bytes.substr(0, good));
    }

    // A crash while a step's edits were written leaves a journal cut inside the step: every cut
    // restores the step as far as it came, closed, so that it undoes as one, and the journal goes
    // on from there with the step closed in it too.
    void AJournalCutInsideAStepRestoresTheStepAsFarAsItCame()
    {
        WriteBytes(source,
            "abc\r\n\x88\x9f"
            "d");
        {
            Session session(folder, source);
            TMemo& memo = *session.memo;
            memo.SetSelection(0, 0);
            memo.insertPlainText(QStringLiteral("x"));
            memo.SetSelection(1, 3);
            memo.MoveSelectionTo(6);
            memo.undo();
        }
        const std::string path = JournalsIn(folder).at(0);
        const std::string bytes = ReadBytes(path);
        const auto whole = DecodeJournal(bytes);
        using Kind = JournalEntry::Kind;
        std::vector<Kind> kinds;
        for (const JournalEntry& entry : whole->entries) kinds.push_back(entry.kind);
        QCOMPARE(kinds, (std::vector{Kind::Edit, Kind::StepOpen, Kind::Edit, Kind::Edit, Kind::StepClose, Kind::Undo}));
        // The text after each entry, and after one undo more.
        const std::string typed = "xabc\r\n\x88\x9f"
                                  "d";
        const std::string deleted = "xc\r\n\x88\x9f"
                                    "d";
        const std::string moved = "xc\r\n\x88\x9f"
                                  "abd";
        const std::string read = ReadBytes(source);
        const std::vector<std::string> texts = {read, typed, typed, deleted, moved, moved, typed};
        const std::vector<std::string> undone = {read, read, typed, typed, typed, typed, read};
        for (std::size_t cut = whole->marks[0].end; cut <= bytes.size(); ++cut) {
            const std::string cutBytes = bytes.substr(0, cut);
            const std::size_t entries = DecodeJournal(cutBytes)->entries.size();
            WriteBytes(path, cutBytes);
            Session restored = RestoreFrom(folder);
            QVERIFY2(restored.memo->Text() == texts[entries], qPrintable(QString::number(cut)));
            QVERIFY(restored.journal->LastReplayed().whole);
            restored.memo->undo();
            QVERIFY2(restored.memo->Text() == undone[entries], qPrintable(QString::number(cut)));
        }
        for (std::size_t entries = 0; entries < whole->marks.size(); ++entries) {
            WriteBytes(path, bytes.substr(0, whole->marks[entries].end));
            std::string atTheKill;
            {
                Session restored = RestoreFrom(folder);
                restored.memo->SetSelection(0, 0);
                QTest::keyClicks(restored.memo.get(), "k");
                atTheKill = restored.memo->Text();
            }
            Session again = RestoreFrom(folder);
            QCOMPARE(again.memo->Text(), atTheKill);
            QVERIFY(again.journal->LastReplayed().whole);
            again.memo->undo();
            again.memo->undo();  // the step as far as it came, whole
            QCOMPARE(again.memo->Text(), undone[entries]);
        }
    }

    // Hand-made journals of what the editor never writes: a step closed that was not opened, one
    // opened inside another, and what a step cannot hold. Each replay stops at the entry before,
    // closing a step left open there, and the journal goes on from it.
    void AStepClosedUnopenedOrHoldingMoreThanEditsIsRefused_data()
    {
        QTest::addColumn<std::vector<JournalEntry>>("entries");
        QTest::addColumn<int>("good");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("undone");  // once more
        using Kind = JournalEntry::Kind;
        const JournalEntry ab{Kind::Edit, {0, 0}, {0, 0}, u"ab", 0};
        const JournalEntry c{Kind::Edit, {0, 2}, {0, 2}, u"c", 0};
        const JournalEntry open{Kind::StepOpen};
        const JournalEntry close{Kind::StepClose};
        JournalEntry replaceAll{Kind::ReplaceAll, {}, {}, u"x"};
        replaceAll.found = u"b";
        QTest::newRow("a step closed that was not opened") << std::vector{ab, close, c} << 1 << "ab"
                                                           << "";
        QTest::newRow("a step closed twice") << std::vector{ab, open, c, close, close, c} << 4 << "abc"
                                             << "ab";
        QTest::newRow("a step opened inside another") << std::vector{ab, open, c, open, c, close, close} << 3 << "abc"
                                                      << "ab";
        QTest::newRow("an undo inside a step") << std::vector{ab, open, c, JournalEntry{Kind::Undo}, close} << 3 << "abc"
                                               << "ab";
        QTest::newRow("a redo inside a step") << std::vector{ab, JournalEntry{Kind::Undo}, open, JournalEntry{Kind::Redo}, close} << 3 << ""
                                              << "";
        QTest::newRow("every match replaced inside a step") << std::vector{ab, open, c, replaceAll, close} << 3 << "abc"
                                                            << "ab";
    }

    void AStepClosedUnopenedOrHoldingMoreThanEditsIsRefused()
    {
        QFETCH(std::vector<JournalEntry>, entries);
        QFETCH(int, good);
        QFETCH(QString, text);
        QFETCH(QString, undone);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/unsaved-x.journal";
        std::string bytes = EncodeJournalBase({});
        for (const JournalEntry& entry : entries) AppendJournalEntry(bytes, entry);
        WriteBytes(path, bytes);
        {
            Session restored = RestoreFrom(folder);
            QCOMPARE(restored.memo->toPlainText(), text);
            QCOMPARE(restored.journal->LastReplayed().entries, std::size_t(good));
            QVERIFY(!restored.journal->LastReplayed().whole);
        }
        // The journal stays up to its last good entry, and the closing of a step left open.
        const auto kept = DecodeJournal(ReadBytes(path));
        QVERIFY(!kept->damaged);
        int opened = 0;
        for (int i = 0; i < good; ++i)
            opened += entries[i].kind == JournalEntry::Kind::StepOpen ? 1 : entries[i].kind == JournalEntry::Kind::StepClose ? -1 : 0;
        QCOMPARE(kept->entries.size(), std::size_t(good + opened));
        QVERIFY(std::equal(entries.begin(), entries.begin() + good, kept->entries.begin()));
        if (opened) QCOMPARE(kept->entries.back().kind, JournalEntry::Kind::StepClose);
        Session again = RestoreFrom(folder);
        QCOMPARE(again.memo->toPlainText(), text);
        QVERIFY(again.journal->LastReplayed().whole);
        again.memo->undo();
        QCOMPARE(again.memo->toPlainText(), undone);
    }

    // The user is told once when part of a journal could not be used, and not when it was merely
    // cut short; a journal whose header cannot be read is kept until the user discards it.
    void TheUserIsToldWhatARestoreCouldNotUse_data()
    {
        QTest::addColumn<QString>("journal");  // whole, cut, damaged, refused, step (then damaged), unreadable
        QTest::addColumn<QMessageBox::StandardButton>("answer");  // to the message that tells
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("kept");
        const QString partly = QStringLiteral("保存されていない文章の記録の一部が使えなかったため、%1 の編集まで(1 件)を復元しました。");
        const QString unreadable
            = QStringLiteral("保存されていない文章の記録が壊れているため、復元できません。記録は破棄するまで残ります。");
        QTest::newRow("a whole journal: only the question") << "whole" << QMessageBox::NoButton << QString() << true;
        QTest::newRow("a journal cut short: only the question") << "cut" << QMessageBox::NoButton << QString() << true;
        QTest::newRow("a damaged entry: what was restored") << "damaged" << QMessageBox::Ok << partly << true;
        QTest::newRow("a refused entry: what was restored") << "refused" << QMessageBox::Ok << partly << true;
        QTest::newRow("a damaged entry after a step of two edits: the step counted once") << "step" << QMessageBox::Ok << partly << true;
        QTest::newRow("an unreadable header: kept") << "unreadable" << QMessageBox::Ok << unreadable << true;
        QTest::newRow("an unreadable header: discarded") << "unreadable" << QMessageBox::Discard << unreadable << false;
    }

    void TheUserIsToldWhatARestoreCouldNotUse()
    {
        QFETCH(QString, journal);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, told);
        QFETCH(bool, kept);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/unsaved-x.journal";
        std::string bytes = EncodeJournalBase({});
        const JournalEntry first{JournalEntry::Kind::Edit, {0, 0}, {0, 0}, u"ab", 0, 1'700'000'000'000};
        const JournalEntry second{JournalEntry::Kind::Edit, {0, journal == "refused" ? 9u : 2u}, {0, 2}, u"c", 0};
        if (journal == "step") {
            AppendJournalEntry(bytes, {JournalEntry::Kind::StepOpen});
            AppendJournalEntry(bytes, first);
            AppendJournalEntry(bytes, second);
            AppendJournalEntry(bytes, {JournalEntry::Kind::StepClose, {}, {}, {}, 0, first.milliseconds});
        } else {
            AppendJournalEntry(bytes, first);
        }
        AppendJournalEntry(bytes, second);
        if (journal == "cut") bytes.pop_back();
        if (journal == "damaged" || journal == "step") bytes[bytes.size() - 3] ^= 1;
        if (journal == "unreadable") bytes[3] ^= 1;
        WriteBytes(path, bytes);

        TForm1 form;
        UnsavedTextKeeper keeper(form, folder);
        QString asked;
        QString shown;
        std::vector<ModalScript::Step> steps;
        if (journal != "unreadable") steps.push_back(Answer(QMessageBox::Yes, &asked));
        if (!told.isEmpty()) steps.push_back(Answer(answer, &shown));
        {
            ModalScript script(steps);
            keeper.OfferLeftText();
        }
        if (journal != "unreadable") QCOMPARE(asked, QStringLiteral("保存されていない文章が残っています。復元しますか?"));
        const QString time = QDateTime::fromMSecsSinceEpoch(first.milliseconds).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        QCOMPARE(shown, told.contains("%1") ? told.arg(time) : told);
        const std::string text = journal == "unreadable" ? "" : journal == "whole" || journal == "step" ? "abc" : "ab";
        QCOMPARE(form.Memo1->Text(), text);
        QCOMPARE(std::filesystem::exists(path), kept);
        if (journal == "unreadable" && kept) QCOMPARE(ReadBytes(path), bytes);
    }

private:
    // A journal of six entries kept by an editor over a file: an edit, a run of typing, an undo,
    // a redo, an edit that joins two lines, a line break typed.
    MadeJournal MakeJournal()
    {
        WriteBytes(source, "\x88\x9f\x87\x9a\r\nabc\r\n");
        MadeJournal made;
        Session session(folder, source);
        TMemo& memo = *session.memo;
        made.texts.push_back(memo.Text());
        const std::vector<std::function<void()>> steps = {
            [&] {
                memo.SetSelection(1, 2);
                memo.insertPlainText(QStringLiteral("\u3042"));
            },
            [&] {
                memo.SetSelection(4, 4);
                QTest::keyClicks(&memo, "x");
            },
            [&] { memo.undo(); },
            [&] { memo.redo(); },
            [&] {
                memo.SetSelection(2, 4);
                memo.DeleteSelection();
            },
            [&] { QTest::keyClick(&memo, Qt::Key_Return); },
        };
        for (const auto& step : steps) {
            step();
            made.texts.push_back(memo.Text());
        }
        session.journal.reset();
        made.path = JournalsIn(folder).at(0);
        made.bytes = ReadBytes(made.path);
        return made;
    }

    // Restores the journal `bytes` as a new start would, and checks that it made the text
    // after its first `entries` entries, and told whether that was all of it.
    void CheckRestored(const MadeJournal& made, const std::string& bytes, std::size_t entries, bool whole)
    {
        WriteBytes(made.path, bytes);
        Session restored = RestoreFrom(folder);
        QCOMPARE(restored.memo->Text(), made.texts.at(entries));
        QCOMPARE(restored.journal->LastReplayed().entries, entries);
        QCOMPARE(restored.journal->LastReplayed().whole, whole);
    }

    std::unique_ptr<ScratchFolder> scratch;
    std::string folder;
    std::string source;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    JournalReplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "journal_replay_test.moc"
