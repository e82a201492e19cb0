#pragma once

// The desktop program's user as a test plays it: file dialogs and "Save Changes" questions take
// the answers queued here, in order, and fall back to the unattended ones when none is left.
#include "platform/QtUserInterface.h"

#include <deque>
#include <optional>
#include <string>

class CScriptedUserInterface : public CQtUserInterface
{
public:
    // A file name per file dialog (nullopt cancels), an answer per "Save Changes" question.
    std::deque<std::optional<std::string>> m_scriptedFiles;
    std::deque<CAnswer> m_scriptedAnswers;

protected:
    std::optional<std::string> UnattendedFileName() override
    {
        if (m_scriptedFiles.empty())
            return CQtUserInterface::UnattendedFileName();
        std::optional<std::string> answer = m_scriptedFiles.front();
        m_scriptedFiles.pop_front();
        return answer;
    }
    CAnswer UnattendedSaveChanges() override
    {
        if (m_scriptedAnswers.empty())
            return CQtUserInterface::UnattendedSaveChanges();
        const CAnswer answer = m_scriptedAnswers.front();
        m_scriptedAnswers.pop_front();
        return answer;
    }
};
