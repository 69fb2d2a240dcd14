#pragma once

#include "save_backup.h"

// What a file holds whose save in place was cut short, told from its backup's record.
enum class KilledSaveLeft {
    // The former bytes, or the new ones written from the start over them: the backup goes back.
    FormerOrTorn,
    // The new content whole: the save had done its work.
    NewContent,
    // Bytes that no step of the save writes: another program wrote the file since.
    ChangedSince,
    // The file could not be read now.
    Unknown,
};

// Compares `file` with the former bytes in `backup` and with the hashes of the new content's
// chunks. The save writes the new bytes from the start, lengthening the file where they pass
// its former length, then cuts it to their length; the chunk where its write stopped may hold
// new bytes then former ones, and its new part cannot be checked.
KilledSaveLeft WhatTheKilledSaveLeft(int backup, const BackupRecord& record, int file);
