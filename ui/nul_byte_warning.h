#pragma once

#include "document/dat_file.h"

#include <QWidget>

#include <string>

// Tells the user that the file read from `path` held a NUL byte: the text read ends there, and
// saving over the file would lose what follows it.
void WarnOfNulByte(QWidget* window, const std::string& path, const NulByte& nul);
