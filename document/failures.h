#pragma once

#include <cstddef>
#include <exception>
#include <string>

// A failure the program reports to the user: one message text, UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) { }
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A file to read could not be opened: names the file's full path and the system's reason.
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& fullPath, const std::string& reason);
};

// A file to write could not be created: names the file's full path and the system's reason.
class EFCreateError : public Exception {
public:
    EFCreateError(const std::string& fullPath, const std::string& reason);
};

class EWriteError : public Exception {
public:
    EWriteError();
};

// The editor cannot hold the text.
class EInvalidOperation : public Exception {
public:
    EInvalidOperation();
};

// The text holds a character that a DAT file cannot hold; line and column count from 1.
class EUnencodableCharacter : public Exception {
public:
    EUnencodableCharacter(std::size_t line, std::size_t column, char32_t character);
};

// A byte mark would not read back as that byte: its byte would join the text after it into
// another character, or read as a character of its own. Line and column count from 1.
class EByteMarkReadsOtherwise : public Exception {
public:
    EByteMarkReadsOtherwise(std::size_t line, std::size_t column, unsigned char byte);
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};
