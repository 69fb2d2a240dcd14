#include "dat_file.h"

#include "background_work.h"
#include "failures.h"
#include "normalize_line_breaks.h"
#include "os/file_reader.h"
#include "os/full_path.h"
#include "os/fresh_room.h"
#include "os/posix_failure.h"
#include "os/replacement_file.h"
#include "os/system_error_text.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace {

// Text sizes are 32-bit signed counts, so a DAT file holds less than 2 GiB.
constexpr std::uint64_t DatFileSizeLimit = std::uint64_t{1} << 31;

// Reads of a file that another program keeps changing before it is refused as busy.
constexpr int ReadAttempts = 3;

class SuspendedUpdates {
public:
    explicit SuspendedUpdates(Editor& editor) : editor_(editor) { editor_.SetUpdatesSuspended(true); }
    ~SuspendedUpdates() { editor_.SetUpdatesSuspended(false); }
    SuspendedUpdates(const SuspendedUpdates&) = delete;
    SuspendedUpdates& operator=(const SuspendedUpdates&) = delete;

private:
    Editor& editor_;
};

std::string ReasonOf(const std::system_error& failure)
{
    return SystemErrorText(failure.code().value());
}

// Refuses a DAT file of `size` bytes that the editor could not hold.
void RefuseUnlessItFits(std::uint64_t size, const Editor& editor)
{
    if (size >= DatFileSizeLimit || size > editor.Capacity()) throw EInvalidOperation();
}

struct DatText {
    EditorText text;
    std::optional<std::uint64_t> nul;  // where the file's first NUL byte is
};

// The file's bytes up to its first NUL, with line ends made CR LF, read again while another
// program changes the file.
DatText ReadDatText(FileReader& file, const Editor& editor, WorkProgress& progress)
{
    for (int attempt = 1;; ++attempt) {
        RefuseUnlessItFits(file.Size(), editor);
        std::string bytes = ZeroedString(static_cast<std::size_t>(file.Size()));
        if (file.ReadAll(bytes.data(), &progress)) {
            NormalizedUpToNul normalized = TakeNormalizedUpToNul(std::move(bytes));
            return {std::move(normalized.text), normalized.nul};
        }
        if (attempt == ReadAttempts) ThrowSystemError(EBUSY);
    }
}

std::uint64_t LengthOf(const std::vector<std::string_view>& runs)
{
    std::uint64_t length = 0;
    for (const std::string_view run : runs) length += run.size();
    return length;
}

}  // namespace

std::optional<NulByte> LoadDatFile(const std::string& path, Editor& editor)
{
    WorkOnThisThread here;
    return LoadDatFile(path, editor, here);
}

std::optional<NulByte> LoadDatFile(const std::string& path, Editor& editor, BackgroundWork& work)
{
    try {
        try {
            FileReader file(path);
            DatText read;
            std::optional<NulByte> nul;
            work.Run([&](WorkProgress& progress) {
                read = ReadDatText(file, editor, progress);
                if (read.nul) nul = NulByte{*read.nul, EndOfText(read.text)};
                if (!progress.Advance(0)) throw WorkCancelled();
            });
            if (editor.Holds(read.text)) return nul;
            std::unique_ptr<PreparedText> prepared;
            work.Run([&](WorkProgress& progress) {
                prepared = editor.PrepareText(std::move(read.text));
                if (!progress.Advance(0)) throw WorkCancelled();  // the last moment a stop changes nothing
            });
            const SuspendedUpdates suspended(editor);
            if (!editor.ReplaceWithPrepared(std::move(prepared))) throw EInvalidOperation();
            editor.NotifyTextChanged();
            return nul;
        } catch (const std::system_error& failure) {
            throw EFOpenError(FullPathName(path), ReasonOf(failure));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

void SaveDatFile(const std::string& path, Editor& editor)
{
    WorkOnThisThread here;
    SaveDatFile(path, editor, here);
}

void SaveDatFile(const std::string& path, Editor& editor, BackgroundWork& work)
{
    try {
        try {
            EditorText room;
            const auto runs = editor.TextRuns(room);
            editor.CheckReadBack();
            // What the read would refuse is not written: the file could not be opened again.
            RefuseUnlessItFits(LengthOf(runs), editor);
            work.Run([&](WorkProgress& progress) {
                ReplacementFile file(path);
                if (!file.WriteAndFlush(runs, &progress)) {
                    if (errno == ECANCELED) throw WorkCancelled();
                    throw EWriteError();
                }
                file.PutInPlace();
            });
        } catch (const std::system_error& failure) {
            throw EFCreateError(FullPathName(path), ReasonOf(failure));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
