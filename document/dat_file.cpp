#include "dat_file.h"

#include "failures.h"
#include "normalize_line_breaks.h"
#include "os/file_reader.h"
#include "os/full_path.h"
#include "os/fresh_room.h"
#include "os/replacement_file.h"
#include "os/system_error_text.h"

#include <cstring>
#include <new>
#include <system_error>

namespace {

// Text sizes are 32-bit signed counts, so a DAT file holds less than 2 GiB.
constexpr std::uint64_t DatFileSizeLimit = std::uint64_t{1} << 31;

class UpdateModeScope {
public:
    explicit UpdateModeScope(Editor& editor) : editor_(editor) { editor_.SetUpdateMode(true); }
    ~UpdateModeScope() { editor_.SetUpdateMode(false); }
    UpdateModeScope(const UpdateModeScope&) = delete;
    UpdateModeScope& operator=(const UpdateModeScope&) = delete;

private:
    Editor& editor_;
};

std::string ReasonOf(const std::system_error& failure)
{
    return SystemErrorText(failure.code().value());
}

// The file's bytes up to its first NUL, with line ends made CR LF.
EditorText ReadDatText(FileReader& file)
{
    std::string bytes = StringWithRoom(static_cast<std::size_t>(file.Size()));
    bytes.resize(static_cast<std::size_t>(file.Size()));
    file.ReadAll(bytes.data());
    bytes.resize(std::strlen(bytes.c_str()));
    return TakeNormalized(std::move(bytes));
}

void ReplaceUnlessEqual(Editor& editor, EditorText&& text)
{
    if (editor.Holds(text)) return;
    if (!editor.ReplaceText(std::move(text))) throw EInvalidOperation();
    editor.NotifyTextChanged();
}

}  // namespace

void LoadDatFile(const std::string& path, Editor& editor)
{
    try {
        try {
            FileReader file(path);
            UpdateModeScope updating(editor);
            if (file.Size() >= DatFileSizeLimit || file.Size() > editor.Capacity()) throw EInvalidOperation();
            ReplaceUnlessEqual(editor, ReadDatText(file));
        } catch (const std::system_error& failure) {
            throw EFOpenError(FullPathName(path), ReasonOf(failure));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

void SaveDatFile(const std::string& path, Editor& editor)
{
    try {
        try {
            ReplacementFile file(path);
            EditorText room;
            if (!file.WriteAndFlush(editor.TextRuns(room))) throw EWriteError();
            file.PutInPlace();
        } catch (const std::system_error& failure) {
            throw EFCreateError(FullPathName(path), ReasonOf(failure));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
