#pragma once

#include <QString>
#include <QStringList>

class CMeshwrightDoc;
class QPrinter;

// What the main window needs of the program that owns it: the document it shows, the printer,
// the recent files it lists, and the commands that belong to the program, not to the window.
class CFrameOwner
{
public:
    virtual CMeshwrightDoc& Document() = 0;
    virtual QPrinter& Printer() = 0;
    virtual const QStringList& RecentFiles() const = 0;

    // Asked before the window closes: false keeps the program running.
    virtual bool OnFrameClosing() = 0;
    virtual void OnFileNew() = 0;
    virtual void OnFileOpenRecent(int index) = 0;
    // A model file dropped on the window: asks to save changes first, then opens it.
    virtual void OpenDroppedFile(const QString& path) = 0;
    virtual void OnFilePrintSetup() = 0;
    virtual void OnFilePrintPreview() = 0;
    virtual void OnAppAbout() = 0;
    virtual void OnHelpIndex() = 0;
    virtual void OnHelpUsing() = 0;

protected:
    ~CFrameOwner() = default;
};
