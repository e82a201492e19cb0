#pragma once

#include <string>
#include <vector>

class CUserInterface;
class CDocument;

// Something that shows a document and redraws when told.
class CDocumentView
{
public:
    virtual ~CDocumentView() = default;
    virtual void OnUpdate(CDocumentView* sender) = 0;
};

// Our document base: path, title, modified flag, views, and the New / Save / close logic
// that asks "Save Changes to %1?".
class CDocument
{
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    virtual ~CDocument() = default;

    void SetUserInterface(CUserInterface* ui) { m_ui = ui; }
    CUserInterface* GetUserInterface() const { return m_ui; }

    const std::string& GetPathName() const { return m_pathName; }
    // Absolute and without "." or ".." parts, as document paths are kept.
    static std::string FullPath(const std::string& path);
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    // The path becomes the document's path and its file name the title.
    void SetPathName(const std::string& path, bool addToMru = true);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true)
    {
        m_modified = modified;
        if (modified)
            m_matchingFile.clear();
    }
    // False after a read that failed or found nothing: the file still names the document, but
    // what the model holds is not that file, so Save asks for a name instead of replacing it.
    bool CanSaveInPlace() const { return m_savesInPlace; }
    void SetSavesInPlace(bool inPlace) { m_savesInPlace = inPlace; }

    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    void UpdateAllViews(CDocumentView* sender);

    virtual void DeleteContents() {}
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const char* path) = 0;
    virtual bool OnSaveDocument(const char* path) = 0;
    // Save As with its dialog; what Save does when the document's own file must not be replaced.
    virtual bool OnSaveAsCommand() { return false; }

    // The framework's commands around them.
    bool SaveModified(); // false when cancelled or not saved
    // Save: with a path, or asking for one first; nothing is written for a document that was
    // not changed since it was read or saved.
    bool DoFileSave();
    bool OnFileNew();                        // New after the save question
    bool OpenDocumentFile(const char* path); // recent files: save question, then open

protected:
    // A save wrote this path; only a written path becomes the document's name on Save.
    void NoteWritten(const std::string& path) { m_writtenPath = path; }
    // A read of this file succeeded: until the next change, Save to it has nothing to write
    // (every writer clears the modified flag, so that flag cannot tell).
    void NoteFileMatches(const std::string& path);

    CUserInterface* m_ui = nullptr;

private:
    std::string m_pathName;
    std::string m_writtenPath;
    std::string m_title = "Untitled";
    bool m_modified = false;
    bool m_savesInPlace = true;
    std::string m_matchingFile; // full path of a file that holds what the model holds
    std::vector<CDocumentView*> m_views;
};
