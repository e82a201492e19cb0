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
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    // The path becomes the document's path and its file name the title.
    void SetPathName(const std::string& path, bool addToMru = true);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    void UpdateAllViews(CDocumentView* sender);

    virtual void DeleteContents() {}
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const char* path) = 0;
    virtual bool OnSaveDocument(const char* path) = 0;

    // The framework's commands around them.
    bool SaveModified();                     // false when cancelled or not saved
    bool DoFileSave();                       // Save: with a path, or asking for one first
    bool OnFileNew();                        // New after the save question
    bool OpenDocumentFile(const char* path); // recent files: save question, then open

protected:
    // A save wrote this path; only a written path becomes the document's name on Save.
    void NoteWritten(const std::string& path) { m_writtenPath = path; }

    CUserInterface* m_ui = nullptr;

private:
    std::string m_pathName;
    std::string m_writtenPath;
    std::string m_title = "Untitled";
    bool m_modified = false;
    std::vector<CDocumentView*> m_views;
};
