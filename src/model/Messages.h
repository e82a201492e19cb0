#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define MW_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define MW_PRINTF(fmt, first)
#endif

// Where a message comes from: the file being read or written and, while a reader is at a
// line, that line's number (0 when no line is known).
struct CFilePlace
{
    std::string file;
    long line = 0;
};

// How readers, writers and the model's own operations tell the user what happens: the one
// interface they report through. The desktop document shows the texts to the user, the
// converter writes them to standard error, tests keep them.
class Messages
{
public:
    static constexpr int kMessageSize = 256; // a formatted message holds at most 255 characters

    Messages() = default;
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    virtual ~Messages() = default;

    // Formats a message into a buffer of kMessageSize characters, cutting longer texts: the
    // one step of every message.
    static void FormatMessage(char (&text)[kMessageSize], const char* format, va_list args)
        MW_PRINTF(2, 0);

    // One formatted text each. An error is read with the place and the reason below, which
    // the reporting side sets before it; the reason is cleared after every error.
    virtual void Status(const char* text) = 0;
    virtual void Error(const char* text) = 0;
    virtual void Info(const char* text) = 0;
    // False where status texts go nowhere: they are then not even formatted.
    virtual bool ShowsStatus() const { return true; }
    virtual void BeginWait() {}
    virtual void EndWait() {}
    // The stream a read is about to take its bytes from, for a display of its progress.
    virtual void ReadingFrom(std::FILE* /*in*/) {}

    // The printf forms of the three reports, and the same taking a va_list, for those that
    // pass a report on.
    void StatusMessage(const char* format, ...) MW_PRINTF(2, 3);
    void ErrorMessage(const char* format, ...) MW_PRINTF(2, 3);
    void InfoMessage(const char* format, ...) MW_PRINTF(2, 3);
    void VStatusMessage(const char* format, va_list args) MW_PRINTF(2, 0);
    void VErrorMessage(const char* format, va_list args) MW_PRINTF(2, 0);
    void VInfoMessage(const char* format, va_list args) MW_PRINTF(2, 0);

    // The file being read or written, for the messages about it; readers keep its line.
    CFilePlace m_place;
    // The system's reason behind the next error message (strerror text), or empty; shown
    // where the message goes to standard error, never in a message box.
    std::string m_errorReason;
};

// Lines on standard error, "StatusMessage: TEXT" and so on: what a model reports that no one
// has given messages of their own.
class CStderrMessages : public Messages
{
public:
    void Status(const char* text) override;
    void Error(const char* text) override;
    void Info(const char* text) override;
};

// Passes every report on to other messages, keeping whether an error was among them and the
// first one's text: how one read or write learns its result.
class CPassingMessages : public Messages
{
public:
    explicit CPassingMessages(Messages& to) : m_to(to) {}
    void Status(const char* text) override { m_to.Status(text); }
    void Error(const char* text) override;
    void Info(const char* text) override { m_to.Info(text); }
    bool ShowsStatus() const override { return m_to.ShowsStatus(); }
    void BeginWait() override { m_to.BeginWait(); }
    void EndWait() override { m_to.EndWait(); }

    bool Failed() const { return m_failed; }
    const std::string& FirstError() const { return m_firstError; }

private:
    Messages& m_to;
    bool m_failed = false;
    std::string m_firstError;
};
