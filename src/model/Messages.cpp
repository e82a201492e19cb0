#include "model/Messages.h"

#include <cstdio>

void Messages::FormatMessage(char (&text)[kMessageSize], const char* format, va_list args)
{
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
}

void Messages::StatusMessage(const char* format, ...)
{
    if (!ShowsStatus())
        return;
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    Status(text);
}

void Messages::ErrorMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    Error(text);
}

void Messages::InfoMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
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
