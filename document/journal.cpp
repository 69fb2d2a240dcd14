/*
 * Turns a journal of edits into bytes and back: a base that says what the edits start from, then
 * entries that can be appended one at a time. Every entry's checks are seeded with the check of
 * the entry before, and the first entry's with JournalChainStart, so entries are accepted only in
 * the order they were written. The writer carries that chain value from call to call;
 * DecodeJournal recomputes it and stops at the first entry that does not follow. Field order and
 * widths are stated once in the writing functions and once in the reading ones, and the two must
 * change together.
 */
#include "journal.h"

#include "os/byte_hash.h"
#include "os/posix_failure.h"

#include <unistd.h>

#include <cerrno>

namespace {

// The number changes with the format and the hash.
constexpr std::string_view Magic = "KIRVEN journal 3\n";

// Puts the lowest byte first: 0x0102 in 2 bytes gives 02 01. Bits above the given width are
// dropped, so the value must fit.
void PutInteger(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads little-endian fields from the front of the bytes; once short, every read fails.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) { }

    std::optional<std::uint64_t> Integer(int bytes)
    {
        if (!Has(static_cast<std::size_t>(bytes))) return std::nullopt;
        std::uint64_t value = 0;
        // Without the cast to unsigned char, a byte of 80 or more could be sign-extended and set
        // all the higher bits.
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
        bytes_.remove_prefix(bytes);
        return value;
    }
    // The result is a view into the bytes given to the reader, valid only as long as they are.
    std::optional<std::string_view> Bytes(std::uint64_t count)
    {
        if (!Has(count)) return std::nullopt;
        const std::string_view taken = bytes_.substr(0, count);
        bytes_.remove_prefix(count);
        return taken;
    }
    std::string_view Rest() const { return bytes_; }

private:
    bool Has(std::uint64_t count)
    {
        // Being short sticks, so a smaller field asked for later cannot succeed at the wrong
        // place, and a caller may test several reads together.
        short_ = short_ || bytes_.size() < count;
        return !short_;
    }

    std::string_view bytes_;
    bool short_ = false;
};

std::uint32_t CheckOf(std::string_view bytes)
{
    ByteHasher hasher;
    hasher.Add(bytes);
    return static_cast<std::uint32_t>(hasher.Finish());
}

// Hashes the earlier check as 4 bytes ahead of the new ones, so equal entries with different
// histories get different checks.
std::uint32_t ChainedCheck(std::uint32_t chain, std::string_view bytes)
{
    std::string start;
    PutInteger(start, chain, 4);
    ByteHasher hasher;
    hasher.Add(start);
    hasher.Add(bytes);
    return static_cast<std::uint32_t>(hasher.Finish());
}

// An entry: its kind, the length of its body and a check of those two, so that a length
// changed is not taken for an entry cut short; the body; a check of all of it. Both checks
// are chained to the check of the entry before.
constexpr std::size_t HeadBytes = 1 + 8 + 4;
constexpr std::size_t CheckBytes = 4;
constexpr std::size_t TimeBytes = 8;
// 41 bytes: the time, four 8-byte numbers for the two places, and one byte for the run.
constexpr std::size_t EditBytesBeforeUnits = TimeBytes + 4 * 8 + 1;
constexpr std::size_t ReplaceAllBytesBeforeUnits = TimeBytes + 1 + 4;

// Low byte first whatever the machine's own order, so UnitsOf reads the same units anywhere.
void PutUnits(std::string& out, std::u16string_view units)
{
    std::size_t at = out.size();
    out.resize(at + 2 * units.size());
    for (const char16_t unit : units) {
        out[at++] = static_cast<char>(unit & 0xFF);
        out[at++] = static_cast<char>(unit >> 8);
    }
}

// An odd last byte would be dropped; ReadEntry refuses such lengths beforehand.
std::u16string UnitsOf(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

// Must equal what AppendJournalEntry puts between head and final check, since the length is
// written before the body. An Edit of 3 units has 41 + 6 = 47 bytes.
std::size_t BodyLength(const JournalEntry& entry)
{
    switch (entry.kind) {
    case JournalEntry::Kind::Edit:
        return EditBytesBeforeUnits + 2 * entry.units.size();
    case JournalEntry::Kind::ReplaceAll:
        return ReplaceAllBytesBeforeUnits + 2 * (entry.found.size() + entry.units.size());
    default:
        return TimeBytes;
    }
}

struct EntryRead {
    std::optional<JournalEntry> entry;
    std::size_t length = 0;
    std::uint32_t check = 0;
    bool damaged = false;  // where there is no entry: not merely cut short
};

EntryRead Damaged()
{
    EntryRead read;
    read.damaged = true;
    return read;
}

// Reads the entry at the front of `rest`. No entry and no damage means the journal simply ends
// here, perhaps in the middle of a write.
EntryRead ReadEntry(std::string_view rest, std::uint32_t chain)
{
    // Also true of an empty rest, which is how a complete journal ends.
    const bool zeros = rest.find_first_not_of('\0') == std::string_view::npos;  // what a power cut may leave
    if (rest.size() < HeadBytes || zeros) return {};
    Reader reader(rest);
    // These three reads cannot fail, as the 13 bytes of the head are known to be there.
    const std::uint64_t kind = *reader.Integer(1);
    const std::uint64_t length = *reader.Integer(8);
    // The length is checked before it is used; otherwise a changed one that points past the end
    // would look like an entry cut short.
    if (*reader.Integer(4) != ChainedCheck(chain, rest.substr(0, 9))) return Damaged();
    // Subtracting from the size avoids the overflow that adding to a huge length could cause, and
    // the first test keeps the subtraction from wrapping.
    if (rest.size() < HeadBytes + CheckBytes || length > rest.size() - HeadBytes - CheckBytes) return {};  // cut short
    const std::string_view whole = rest.substr(0, HeadBytes + length);
    // A reader of its own, ending where the body ends, so that Rest() gives the units without the
    // check or later entries.
    Reader body(whole.substr(HeadBytes));
    reader.Bytes(length);
    const std::uint32_t check = ChainedCheck(chain, whole);
    // For an Edit, 47 bytes leave 6, three units; 46 leave 5, which is no whole number of units.
    // The first test guards the subtraction.
    const auto sized = [length](std::size_t before) { return length >= before && (length - before) % 2 == 0; };
    // Stays false for a kind the switch does not name, which then counts as damage.
    bool shaped = false;
    switch (kind) {
    case static_cast<std::uint8_t>(JournalEntry::Kind::Edit):
        shaped = sized(EditBytesBeforeUnits);
        break;
    case static_cast<std::uint8_t>(JournalEntry::Kind::Undo):
    case static_cast<std::uint8_t>(JournalEntry::Kind::Redo):
    case static_cast<std::uint8_t>(JournalEntry::Kind::StepOpen):
    case static_cast<std::uint8_t>(JournalEntry::Kind::StepClose):
        shaped = length == TimeBytes;
        break;
    case static_cast<std::uint8_t>(JournalEntry::Kind::ReplaceAll):
        shaped = sized(ReplaceAllBytesBeforeUnits);
        break;
    }
    // Past this point the body is known to hold its fixed fields, so the reads below need no test.
    if (*reader.Integer(4) != check || !shaped) return Damaged();
    JournalEntry entry;
    entry.kind = static_cast<JournalEntry::Kind>(kind);
    entry.milliseconds = static_cast<std::int64_t>(*body.Integer(8));
    if (entry.kind == JournalEntry::Kind::Edit) {
        entry.from.line = *body.Integer(8);
        entry.from.unit = *body.Integer(8);
        entry.to.line = *body.Integer(8);
        entry.to.unit = *body.Integer(8);
        const std::uint64_t run = *body.Integer(1);
        if (run > 3) return Damaged();
        entry.run = static_cast<std::uint8_t>(run);
        entry.units = UnitsOf(body.Rest());
    } else if (entry.kind == JournalEntry::Kind::ReplaceAll) {
        const std::uint64_t caseSensitive = *body.Integer(1);
        const std::uint64_t found = *body.Integer(4);
        // `found` counts units and came from 4 bytes, so doubling it cannot overflow.
        if (caseSensitive > 1 || 2 * found > body.Rest().size()) return Damaged();
        entry.caseSensitive = caseSensitive == 1;
        entry.found = UnitsOf(*body.Bytes(2 * found));
        entry.units = UnitsOf(body.Rest());
    }
    // The length takes in the final check: an Undo is 13 + 8 + 4 = 25 bytes.
    return {std::move(entry), whole.size() + CheckBytes, check};
}

}  // namespace

// Calls `put` several times, in file order, so a long text is passed on run by run without being
// joined. `text` is used only for a base of kind Text.
void PutJournalBase(const JournalBase& base, const std::vector<std::string_view>& text, const std::function<void(std::string_view)>& put)
{
    ByteHasher check;
    const auto putChecked = [&](std::string_view bytes) {
        check.Add(bytes);
        put(bytes);
    };
    std::string head(Magic);
    PutInteger(head, static_cast<std::uint8_t>(base.kind), 1);
    PutInteger(head, base.id, 8);
    if (base.kind != JournalBase::Kind::NoFile) {
        PutInteger(head, base.path.size(), 4);
        head += base.path;
    }
    if (base.kind == JournalBase::Kind::File) PutInteger(head, base.hash, 8);
    if (base.kind == JournalBase::Kind::Text) {
        // The length goes first, as the reader has no other way to tell where the text ends.
        std::uint64_t length = 0;
        for (const std::string_view run : text) length += run.size();
        PutInteger(head, length, 8);
        putChecked(head);
        for (const std::string_view run : text) putChecked(run);
    } else {
        putChecked(head);
    }
    std::string end;
    PutInteger(end, static_cast<std::uint32_t>(check.Finish()), 4);
    // Not through putChecked: the check covers everything before it, not itself.
    put(end);
}

// Leaves out the hash and the text, so the chain can be started without them. A NoFile base must
// have an empty path here, because its path is not written and DecodeJournal would start from
// another value.
std::uint32_t JournalChainStart(const JournalBase& base)
{
    std::string fields;
    PutInteger(fields, static_cast<std::uint8_t>(base.kind), 1);
    PutInteger(fields, base.id, 8);
    PutInteger(fields, base.path.size(), 8);
    fields += base.path;
    return CheckOf(fields);
}

// `chain` must be the check of the entry before, or JournalChainStart for the first, and is moved
// on to this entry's. `out` may already hold other entries.
void AppendJournalEntry(std::string& out, const JournalEntry& entry, std::uint32_t& chain)
{
    const std::size_t start = out.size();
    out.reserve(start + HeadBytes + BodyLength(entry) + CheckBytes);
    PutInteger(out, static_cast<std::uint8_t>(entry.kind), 1);
    PutInteger(out, BodyLength(entry), 8);
    // At this moment the entry is just its kind and length, the 9 bytes ReadEntry checks.
    PutInteger(out, ChainedCheck(chain, std::string_view(out).substr(start)), 4);
    PutInteger(out, static_cast<std::uint64_t>(entry.milliseconds), 8);
    if (entry.kind == JournalEntry::Kind::Edit) {
        for (const std::uint64_t number : {entry.from.line, entry.from.unit, entry.to.line, entry.to.unit}) PutInteger(out, number, 8);
        PutInteger(out, entry.run, 1);
        PutUnits(out, entry.units);
    } else if (entry.kind == JournalEntry::Kind::ReplaceAll) {
        PutInteger(out, entry.caseSensitive ? 1 : 0, 1);
        // Counted in units, not bytes; it marks where `found` ends and the replacement begins.
        PutInteger(out, entry.found.size(), 4);
        PutUnits(out, entry.found);
        PutUnits(out, entry.units);
    }
    // Taken before the check is appended, so it covers head and body only.
    chain = ChainedCheck(chain, std::string_view(out).substr(start));
    PutInteger(out, chain, 4);
}

// Gives nothing if the base is unsound; otherwise the entries up to the first that cannot be read,
// even when there are none.
std::optional<Journal> DecodeJournal(std::string_view bytes)
{
    Reader reader(bytes);
    const auto magic = reader.Bytes(Magic.size());
    const auto kind = reader.Integer(1);
    if (magic != Magic || !kind || *kind > 2) return std::nullopt;
    Journal journal;
    journal.base.kind = static_cast<JournalBase::Kind>(*kind);
    const auto id = reader.Integer(8);
    if (!id) return std::nullopt;
    journal.base.id = *id;
    if (journal.base.kind != JournalBase::Kind::NoFile) {
        const auto length = reader.Integer(4);
        // If the length was missing, the reader is already short and this read fails too.
        const auto path = reader.Bytes(length.value_or(0));
        if (!length || !path) return std::nullopt;
        journal.base.path = *path;
    }
    if (journal.base.kind == JournalBase::Kind::File) {
        const auto hash = reader.Integer(8);
        if (!hash) return std::nullopt;
        journal.base.hash = *hash;
    } else if (journal.base.kind == JournalBase::Kind::Text) {
        const auto length = reader.Integer(8);
        const auto text = reader.Bytes(length.value_or(0));
        if (!length || !text) return std::nullopt;
        journal.base.text = *text;
    }
    // Measured before the check is read, so it is the length of what the check covers.
    const std::size_t length = bytes.size() - reader.Rest().size();
    const auto check = reader.Integer(4);
    if (!check || *check != CheckOf(bytes.substr(0, length))) return std::nullopt;
    // There is one mark more than entries: the mark at an entry's index gives where it starts and
    // the chain value it needs. With a base ending at 100, an Undo puts the next mark at 125.
    journal.marks.push_back({length + 4, JournalChainStart(journal.base)});
    for (;;) {
        const JournalMark last = journal.marks.back();
        EntryRead read = ReadEntry(bytes.substr(last.end), last.check);
        if (!read.entry) {
            journal.damaged = read.damaged;
            // The end of the last sound entry; anything after it is not counted.
            journal.length = last.end;
            return journal;
        }
        journal.entries.push_back(std::move(*read.entry));
        journal.marks.push_back({last.end + read.length, read.check});
    }
}

// "a.journal" gives "a.text"; a path without that ending just gets ".text" added.
std::string SourceCopyPath(std::string_view journalPath)
{
    if (journalPath.ends_with(".journal")) journalPath.remove_suffix(std::string_view(".journal").size());
    return std::string(journalPath) + ".text";
}

void RemoveJournalFiles(const std::string& journalPath)
{
    // A file already gone is no failure, so a removal that stopped halfway can be repeated. If the
    // journal cannot be removed, its copy is left alone.
    for (const std::string& path : {journalPath, SourceCopyPath(journalPath)})
        if (unlink(path.c_str()) != 0 && errno != ENOENT) ThrowLastSystemError();
}

// Hashes the runs in order as one stream and, unlike the checks, keeps the result uncut.
std::uint64_t TextHash(const std::vector<std::string_view>& runs)
{
    ByteHasher hasher;
    for (const std::string_view run : runs) hasher.Add(run);
    return hasher.Finish();
}
