#pragma once

#include <cstdio>
#include <string>

// What the document needs from whoever shows it: the desktop program implements this on its
// toolkit, the converter on standard error. Nothing here blocks unless the user must answer.
class CUserInterface
{
public:
    // File dialog flags.
    enum : unsigned
    {
        kHideReadOnly = 1u << 0,
        kPathMustExist = 1u << 1,
        kFileMustExist = 1u << 2,
        kOverwritePrompt = 1u << 3,
    };
    enum CAnswer
    {
        kYes,
        kNo,
        kCancel
    };

    virtual ~CUserInterface() = default;

    virtual void SetStatusText(const char* text) = 0; // shown at once, also mid-operation
    // False while status texts would go nowhere, so that they are not even formatted.
    virtual bool ShowsStatus() const { return true; }
    virtual void ShowError(const char* text) = 0; // modal, exclamation mark, OK
    virtual void ShowInfo(const char* text) = 0;  // modal, no icon, OK
    // Between these a file is read or written: its notices need not stop the user, and its
    // errors may come together at the end.
    virtual void BeginFileWork(const char* /*path*/) {}
    virtual void EndFileWork() {}
    // Every error and notice as a whole line: where ("FILE:LINE: ", or empty) and the text.
    virtual void Noted(bool /*error*/, const std::string& /*where*/, const char* /*text*/) {}
    virtual void BeginWaitCursor() {}
    // The stream a file is being read from, for a display of how far it got.
    virtual void ReadingFrom(std::FILE* /*in*/) {}
    virtual void EndWaitCursor() {}

    // A file dialog. The filter is "desc|pattern|...||"; title null for the default one.
    // True with the chosen full path when the user pressed OK.
    virtual bool AskFileName(bool open, const char* filter, unsigned flags, const char* title,
                             std::string& path) = 0;
    // "Save Changes to %1?" with Yes, No and Cancel.
    virtual CAnswer AskSaveChanges(const std::string& name) = 0;
    virtual void AddToRecentFileList(const std::string& /*path*/) {}
    virtual void TitleChanged(const std::string& /*title*/) {}
    virtual void ViewsChanged() {}
};
