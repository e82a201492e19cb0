/*
 * Runs New, Open and Save around the hooks a derived class supplies, and passes title and view
 * changes on to the user interface when there is one. New and Open go through SaveModified first
 * and stop when it returns false. Save is steered by the path, the in-place flag and
 * m_matchingFile, so these must change together.
 */
#include "document/Document.h"

#include "document/UserInterface.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

void CDocument::SetTitle(const std::string& title)
{
    m_title = title;
    if (m_ui)
        m_ui->TitleChanged(m_title);
}

// Works on the text alone: "/a/b/../c.obj" gives "/a/c.obj" without following links. If no
// absolute path can be made, the input comes back unchanged.
std::string CDocument::FullPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

void CDocument::NoteFileMatches(const std::string& path)
{
    m_matchingFile = FullPath(path);
}

void CDocument::SetPathName(const std::string& path, bool addToMru)
{
    m_pathName = FullPath(path);
    SetTitle(std::filesystem::path(m_pathName).filename().string());
    if (addToMru && m_ui)
        m_ui->AddToRecentFileList(m_pathName);
}

void CDocument::AddView(CDocumentView* view)
{
    // A view added twice would be redrawn twice. Views are not owned here, so one must be removed
    // before it is destroyed.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CDocumentView* sender)
{
    // OnUpdate must not add or remove views, which would invalidate this loop's iterators.
    for (CDocumentView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender);
    if (m_ui)
        m_ui->ViewsChanged();
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    // Cleared after DeleteContents, which may itself set the flag.
    m_modified = false;
    m_savesInPlace = true;
    m_matchingFile.clear();
    m_pathName.clear();
    SetTitle("Untitled");
    return true;
}

bool CDocument::SaveModified()
{
    // With no user interface to ask, changes are given up and the caller goes on.
    if (!m_modified || !m_ui)
        return true;
    switch (m_ui->AskSaveChanges(m_pathName.empty() ? m_title : m_pathName))
    {
    case CUserInterface::kYes:
        return DoFileSave();
    case CUserInterface::kNo:
        return true;
    default:
        return false;
    }
}

bool CDocument::DoFileSave()
{
    std::string name = m_pathName;
    if (!name.empty() && !m_savesInPlace)
        return OnSaveAsCommand();
    if (!name.empty() && name == m_matchingFile)
        return true; // the file holds what the model holds: rewriting it could only move it
    if (name.empty())
    {
        if (!m_ui ||
            !m_ui->AskFileName(false, "All Files (*.*)|*.*||",
                               CUserInterface::kHideReadOnly | CUserInterface::kOverwritePrompt,
                               "File Save As", name))
            return false;
    }
    // Otherwise a path left from an earlier save could pass the comparison below.
    m_writtenPath.clear();
    if (!OnSaveDocument(name.c_str()))
        return false;
    // A name whose format is unknown led to Save As, which saves under a name of its own.
    if (m_writtenPath == name)
    {
        SetPathName(name);
        // Takes the normalised m_pathName, not name, because the next Save compares against that
        // form.
        m_matchingFile = m_pathName;
    }
    return true;
}

bool CDocument::OnFileNew()
{
    if (!SaveModified())
        return false;
    return OnNewDocument();
}

bool CDocument::OpenDocumentFile(const char* path)
{
    if (!SaveModified())
        return false;
    return OnOpenDocument(path);
}
