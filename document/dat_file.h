#pragma once

#include "background_work.h"
#include "editor.h"
#include "text_end.h"

#include <cstdint>
#include <optional>
#include <string>

// Where a file's first NUL byte stood: at `offset` bytes from the file's start, and at the end
// of the text read, which is all the editor holds of the file.
struct NulByte {
    std::uint64_t offset;
    TextEnd place;
};

// Reads the DAT file at `path` into the editor with its line ends made CR LF, up to its first
// NUL byte, and tells where that byte was, if the file has one. An editor that already holds
// that text is left untouched. Raises EFOpenError, EInvalidOperation or EOutOfMemory; the
// editor then keeps its text. The reading and the making of the text ready run as `work`, the
// rest on the calling thread; where the work is asked to stop before the text is replaced, this
// raises WorkCancelled, the editor keeping its text.
std::optional<NulByte> LoadDatFile(const std::string& path, Editor& editor, BackgroundWork& work);
// The same, all on the calling thread.
std::optional<NulByte> LoadDatFile(const std::string& path, Editor& editor);

// Writes the editor's text to the DAT file at `path`, byte for byte. Raises EInvalidOperation,
// before anything is written, for a text too large to be read back, and as the editor's
// CheckReadBack() does for one that would read back as another; EFCreateError, EWriteError or
// EOutOfMemory; a former file of that name then stays as it was. The writing runs as `work`;
// where it is asked to stop while the former file can still be left as it was (ReplacementFile),
// this raises WorkCancelled.
void SaveDatFile(const std::string& path, Editor& editor, BackgroundWork& work);
// The same, all on the calling thread.
void SaveDatFile(const std::string& path, Editor& editor);
