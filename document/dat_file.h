#pragma once

#include "editor.h"

#include <string>

// Reads the DAT file at `path` into the editor with its line ends made CR LF, up to its first
// NUL byte. An editor that already holds that text is left untouched. Raises EFOpenError,
// EInvalidOperation or EOutOfMemory; the editor then keeps its text.
void LoadDatFile(const std::string& path, Editor& editor);

// Writes the editor's text to the DAT file at `path`, byte for byte. Raises EInvalidOperation,
// before anything is written, for a text too large to be read back; EFCreateError, EWriteError
// or EOutOfMemory; a former file of that name then stays as it was.
void SaveDatFile(const std::string& path, Editor& editor);
