#pragma once

// Helpers for driving the real dialogs: validation messages are captured instead of shown,
// and a modal dialog is driven from inside its own event loop.

#include "document/CMeshwrightDoc.h"
#include "document/UserInterface.h"
#include "platform/Ddx.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace dialogtest
{
// Keeps the validation messages shown while it lives.
class CMessageCapture
{
public:
    CMessageCapture()
    {
        SetDdxMessageSink([this](const QString& text) { m_messages.push_back(text); });
    }
    ~CMessageCapture() { SetDdxMessageSink({}); }
    CMessageCapture(const CMessageCapture&) = delete;
    CMessageCapture& operator=(const CMessageCapture&) = delete;

    std::vector<QString> m_messages;
};

// The document's user, keeping what it is told.
class CRecordingUi : public CUserInterface
{
public:
    void SetStatusText(const char* text) override { m_status.emplace_back(text); }
    void ShowError(const char* text) override { m_errors.emplace_back(text); }
    void ShowInfo(const char* text) override { m_infos.emplace_back(text); }
    bool AskFileName(bool, const char*, unsigned, const char*, std::string&) override
    {
        return false;
    }
    CAnswer AskSaveChanges(const std::string&) override { return kCancel; }

    std::vector<std::string> m_status, m_errors, m_infos;
};

// Counts the redraw requests of the document.
class CCountingView : public CDocumentView
{
public:
    void OnUpdate(CDocumentView*) override { ++m_updates; }
    int m_updates = 0;
};

// Shows a window and waits until the window system has mapped and exposed it, so clicks and
// keys take the user's path.
inline void ShowExposed(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        ADD_FAILURE() << "never exposed: " << window.windowTitle().toStdString();
    if (!QTest::qWaitForWindowActive(&window)) // the window manager gives it the focus
        ADD_FAILURE() << "never active: " << window.windowTitle().toStdString();
}

inline void DriveWhenOpen(const std::function<void(QDialog&)>& drive, QDeadlineTimer deadline)
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
    {
        if (deadline.hasExpired())
        {
            ADD_FAILURE() << "no modal dialog opened within the time allowed";
            return;
        }
        QTimer::singleShot(10, [drive, deadline] { DriveWhenOpen(drive, deadline); });
        return;
    }
    if (!QTest::qWaitForWindowExposed(dialog))
        ADD_FAILURE() << "the dialog was never exposed: " << dialog->windowTitle().toStdString();
    if (!QTest::qWaitForWindowActive(dialog))
        ADD_FAILURE() << "the dialog never got the focus: " << dialog->windowTitle().toStdString();
    drive(*dialog);
    if (dialog->isVisible())
    {
        ADD_FAILURE() << "the dialog was left open: " << dialog->windowTitle().toStdString();
        dialog->reject();
    }
}

// Runs `drive` on the next modal dialog once it is shown and exposed. `drive` must close it;
// a dialog still open afterwards fails the test and is cancelled, and a dialog that does not
// open within 10 s fails it too, so nothing hangs.
inline void DriveNextModal(std::function<void(QDialog&)> drive)
{
    const QDeadlineTimer deadline(10000);
    QTimer::singleShot(0, [drive = std::move(drive), deadline] { DriveWhenOpen(drive, deadline); });
}

inline void TypeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 126; }))
        edit->insert(text); // the key simulation knows ASCII only
    else
        QTest::keyClicks(edit, text);
}

inline void ClickControl(const QWidget& dialog, int id)
{
    auto* button = FindControl<QAbstractButton>(&dialog, id);
    ASSERT_NE(button, nullptr) << "control " << id;
    // Check boxes and radio buttons take clicks on their indicator and text only.
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QPoint at = indicator ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

inline void ClickRadio(const QWidget& dialog, int id)
{
    ClickControl(dialog, id);
}

inline QLineEdit* Edit(const QWidget& dialog, int id)
{
    return FindControl<QLineEdit>(&dialog, id);
}

inline QCheckBox* Check(const QWidget& dialog, int id)
{
    return FindControl<QCheckBox>(&dialog, id);
}

// A closed box of `half` around the origin offset by `center`: 8 vertices, 12 triangles.
inline void AddBox(C3dModel& model, const C3dPoint& center, float half)
{
    auto p = [&](int i)
    {
        return C3dPoint(center.x + ((i & 1) ? half : -half), center.y + ((i & 2) ? half : -half),
                        center.z + ((i & 4) ? half : -half));
    };
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces)
    {
        model.AddTriangle(p(f[0]), p(f[1]), p(f[2]));
        model.AddTriangle(p(f[0]), p(f[2]), p(f[3]));
    }
}

// Saves a picture of the dialog under a drawn caption bar (the offscreen platform has no
// window frame) as MW_ARTIFACT_DIR/<name>.png and checks that it is not blank.
inline void SaveScreenshot(QWidget& dialog, const QString& name)
{
    const QImage client = dialog.grab().toImage();
    const int bar = 24;
    QImage image(client.width(), client.height() + bar, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, image.width(), bar, QColor(0, 0, 128));
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, image.width(), bar), Qt::AlignCenter, dialog.windowTitle());
        painter.drawImage(0, bar, client);
    }
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(MW_ARTIFACT_DIR)));
    const QString path = QStringLiteral(MW_ARTIFACT_DIR) + "/" + name + ".png";
    ASSERT_TRUE(image.save(path));

    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    auto distinct = [&](int top, int bottom)
    {
        std::set<QRgb> colours;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < saved.width(); ++x)
                colours.insert(saved.pixel(x, y));
        return colours.size();
    };
    EXPECT_GT(distinct(0, bar), 2u) << "no caption text";
    EXPECT_GT(distinct(bar, saved.height()), 2u) << "the dialog is blank";
}

} // namespace dialogtest

using namespace dialogtest;
