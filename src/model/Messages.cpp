/*
 * Formats printf-style messages into a fixed buffer and passes the finished text to Status, Error
 * or Info. The variadic calls only wrap their arguments in a va_list for the V forms, which do the
 * formatting.
 */
#include "model/Messages.h"

#include <cstdio>

void Messages::FormatMessage(char (&text)[kMessageSize], const char* format, va_list args)
{
    // Longer text is cut to fit the buffer with its closing zero; a negative result means
    // formatting failed, and the text becomes empty.
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
}

void Messages::StatusMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VStatusMessage(format, args);
    va_end(args);
}

void Messages::ErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VErrorMessage(format, args);
    va_end(args);
}

void Messages::InfoMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VInfoMessage(format, args);
    va_end(args);
}

void Messages::VStatusMessage(const char* format, va_list args)
{
    // Asked first, so that an unwanted status costs no formatting.
    if (!ShowsStatus())
        return;
    char text[kMessageSize];
    FormatMessage(text, format, args);
    Status(text);
}

void Messages::VErrorMessage(const char* format, va_list args)
{
    char text[kMessageSize];
    FormatMessage(text, format, args);
    Error(text);
}

void Messages::VInfoMessage(const char* format, va_list args)
{
    char text[kMessageSize];
    FormatMessage(text, format, args);
    Info(text);
}

void CStderrMessages::Status(const char* text)
{
    std::fprintf(stderr, "StatusMessage: %s\n", text);
}

void CStderrMessages::Error(const char* text)
{
    std::fprintf(stderr, "ErrorMessage: %s\n", text);
    m_errorReason.clear();
}

void CStderrMessages::Info(const char* text)
{
    std::fprintf(stderr, "InfoMessage: %s\n", text);
}

void CPassingMessages::Error(const char* text)
{
    // Later errors are still passed on but leave the first text in place; the flag decides, not
    // the text, so an empty first error counts.
    if (!m_failed)
        m_firstError = text;
    m_failed = true;
    m_to.Error(text);
}
