#pragma once

// A whole application with its profile in a temporary folder; file dialogs and questions take
// scripted answers.
#include "ScriptedUserInterface.h"
#include "app/MainFrame.h"
#include "app/MeshwrightApp.h"
#include "view/MeshwrightView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// Two groups of the RAW format: a square wall and a triangle roof.
constexpr const char* kTwoGroupRaw = "Wall\n"
                                     "-1 -1 0 1 -1 0 1 1 0\n"
                                     "-1 -1 0 1 1 0 -1 1 0\n"
                                     "Roof\n"
                                     "-1 1 0 1 1 0 0 2 0\n";

class CAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetScriptedAnswers(true); // file dialogs and questions take the answers a test gives
        MakeApp();
    }
    // A new application on the same profile, played by a user of its own.
    void MakeApp()
    {
        auto ui = std::make_unique<CScriptedUserInterface>();
        m_ui = ui.get();
        m_app = std::make_unique<CMeshwrightApp>(m_dir.filePath("meshwright.ini"), std::move(ui));
    }
    void TearDown() override
    {
        m_app.reset();
        SetScriptedAnswers(false);
    }

    std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    std::string WriteFile(const char* name, const char* text) const
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return Path(name);
    }
    static std::string ReadFile(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().toStdString();
    }
    bool Start(const std::vector<std::string>& arguments = {})
    {
        return m_app->InitInstance(arguments);
    }

    // A key typed in the main window. Shortcuts reach only the active window, and the window
    // manager may make it active a while after it is exposed, longer on a loaded machine.
    void TypeInFrame(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (!QTest::qWaitForWindowActive(&Frame()))
            ADD_FAILURE() << "the main window never got the focus";
        QTest::keyClick(&Frame(), key, modifiers);
    }

    CMeshwrightDoc& Doc() { return m_app->Document(); }
    CScriptedUserInterface& Ui() { return *m_ui; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CMeshwrightApp> m_app;
    CScriptedUserInterface* m_ui = nullptr; // owned by m_app
};
