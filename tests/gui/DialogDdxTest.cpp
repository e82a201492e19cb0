// Data exchange as the dialogs use it: radio groups, check boxes, float edits, validation.
#include "DialogTestSupport.h"
#include "platform/QtUserInterface.h"
#include "view/dialogs/CEditGroupNameDlg.h"
#include "view/dialogs/CRotateDlg.h"
#include "view/dialogs/PreferenceDialogs.h"

#include <QMessageBox>
#include <QRadioButton>

namespace
{
// Listed in the order of their positions, so that radios[i] is the button for m_skyIndex == i.
std::vector<QRadioButton*> SkyRadios(const QWidget& dialog)
{
    std::vector<QRadioButton*> radios;
    for (int id : {152, 153, 154, 155})
        radios.push_back(FindControl<QRadioButton>(&dialog, id));
    return radios;
}
} // namespace

TEST(DialogDdx, RadioGroupShowsThePositionAndReadsMinusOneWhenNoneIsChecked)
{
    const struct
    {
        // Set before the dialog is shown and read again after OK. An index without a button is not
        // preserved: 7 checks nothing and comes back as -1.
        short index;
        int checked; // position shown checked, -1 for none
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {4, -1}, {-1, -1}, {7, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        CSkyDlg dlg;
        dlg.m_skyIndex = c.index;
        ShowExposed(dlg);
        const auto radios = SkyRadios(dlg);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(radios[i]->isChecked(), i == c.checked) << "button " << i;
        ClickControl(dlg, 1);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_skyIndex, c.checked);
    }
}

TEST(DialogDdx, RadioGroupReadsTheButtonTheUserChose)
{
    CSkyDlg dlg;
    dlg.m_skyIndex = 9; // nothing checked at first
    ShowExposed(dlg);
    // Position 3 and then position 1: the second click has to clear the first, and the index read
    // is 1.
    ClickRadio(dlg, 155);
    ClickRadio(dlg, 153);
    ClickControl(dlg, 1);
    EXPECT_EQ(dlg.m_skyIndex, 1);
    EXPECT_FALSE(FindControl<QRadioButton>(&dlg, 155)->isChecked());
}

TEST(DialogDdx, CheckBoxShowsOneCheckedAndValuesOutsideZeroToTwoUnchecked)
{
    // The value 2 is the third state and survives OK. Anything outside 0 to 2 is shown unchecked
    // and so read back as 0, as 255 is.
    const struct
    {
        short value;
        Qt::CheckState shown;
        short read;
    } cases[] = {{0, Qt::Unchecked, 0}, {1, Qt::Checked, 1},    {2, Qt::PartiallyChecked, 2},
                 {3, Qt::Unchecked, 0}, {-1, Qt::Unchecked, 0}, {255, Qt::Unchecked, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        COutputPrefsDlg dlg;
        dlg.m_scale = 1.0f;
        dlg.m_rawGroups = c.value;
        ShowExposed(dlg);
        EXPECT_EQ(Check(dlg, 174)->checkState(), c.shown);
        ClickControl(dlg, 1);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_rawGroups, c.read);
    }
}

TEST(DialogDdx, FloatEditShowsUpToSixSignificantDigits)
{
    // The texts have the form of printf's %g: trailing zeros dropped, and an exponent from a
    // million up or below 0.0001. So 1234567 is rounded to 1.23457e+06, while 0.001 stays plain.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.9375f, "0.9375"},         {-2.0f, "-2"},     {100.0f, "100"}, {1.0f / 3.0f, "0.333333"},
        {1234567.0f, "1.23457e+06"}, {0.001f, "0.001"}, {0.0f, "0"},     {70.0f, "70"},
        {0.00001f, "1e-05"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CFloorDlg dlg;
        dlg.m_offset = c.value;
        ShowExposed(dlg);
        EXPECT_EQ(Edit(dlg, 163)->text().toStdString(), c.text);
    }
}

TEST(DialogDdx, FloatEditAcceptsOnlyANumber)
{
    // The whole text must be one finite number that fits a float. Blanks around it are allowed,
    // but "12abc" and "1 2" are refused though they start with a number, and 1e39 is above the
    // largest float, about 3.4e38.
    const struct
    {
        const char* text;
        bool accepted;
        float value;
    } cases[] = {
        {"-2.5", true, -2.5f}, {"  12 ", true, 12.0f}, {"1e2", true, 100.0f},  {"+3", true, 3.0f},
        {"", false, 0.0f},     {"abc", false, 0.0f},   {"12abc", false, 0.0f}, {"1 2", false, 0.0f},
        {"inf", false, 0.0f},  {"nan", false, 0.0f},   {"1e39", false, 0.0f}, // beyond a float
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CMessageCapture capture;
        CFloorDlg dlg;
        // Differs from every accepted value below, so both a value stored and a value left alone
        // can be told from the member.
        dlg.m_offset = 7.0f;
        ShowExposed(dlg);
        TypeInto(Edit(dlg, 163), QString::fromLatin1(c.text));
        // Typing an empty string sends no keys and may leave the 7 in the edit, so it is emptied
        // directly.
        if (QString::fromLatin1(c.text).isEmpty())
            Edit(dlg, 163)->clear();
        ClickControl(dlg, 1);
        if (c.accepted)
        {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_TRUE(capture.m_messages.empty());
            EXPECT_FLOAT_EQ(dlg.m_offset, c.value);
            continue;
        }
        ASSERT_EQ(capture.m_messages.size(), 1u);
        EXPECT_EQ(capture.m_messages[0].toStdString(), "Please enter a number.");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.focusWidget(), Edit(dlg, 163));
        EXPECT_EQ(dlg.m_offset, 7.0f); // not touched until OK succeeds
        // A refused OK leaves the dialog open, so the test has to close it.
        dlg.reject();
    }
}

TEST(DialogDdx, ValidationMessageIsAnExclamationBoxWithTheApplicationCaption)
{
    CDxfPrefsDlg dlg;
    dlg.m_amount = 1.0f;
    ShowExposed(dlg);
    TypeInto(Edit(dlg, 104), QStringLiteral("x"));
    // Copied while the box is open, because it can no longer be asked once it has been accepted.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be set up before the click: the box runs its own event loop, and the click does not
    // return until it is closed. The timer fires inside that loop and accepts the box.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* box =
                               qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           ASSERT_NE(box, nullptr);
                           title = box->windowTitle();
                           text = box->text();
                           icon = box->icon();
                           box->accept();
                       });
    ClickControl(dlg, 1);
    EXPECT_EQ(title, BoxCaption()); // the program's name, after the document's
    EXPECT_TRUE(title.endsWith("Polyvane"));
    EXPECT_EQ(text.toStdString(), "Please enter a number.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(dlg.isVisible());
    dlg.reject();
}

// The user types over what an edit shows: in the field that has the focus as the dialog opens,
// and in the next one after Tab.
TEST(DialogDdx, EditsOpenAndTabInWithTheirTextSelected)
{
    // Sends the keys to whatever has the focus, without clearing it first. That is what tests the
    // selection: with "1" shown and not selected, typing 2.5 would give a text such as "12.5".
    auto type = [](QDialog& dlg, const char* first, const char* second)
    {
        QTest::keyClicks(dlg.focusWidget(), QString::fromLatin1(first));
        if (second)
        {
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            // The focus widget is asked for again, since Tab has moved the focus to the next edit.
            QTest::keyClicks(dlg.focusWidget(), QString::fromLatin1(second));
        }
        ClickControl(dlg, 1);
    };
    CMessageCapture capture;
    {
        CRotateDlg dlg;
        // Arranged before exec(), which blocks until the dialog is closed.
        DriveNextModal([&](QDialog& d) { type(d, "-45", "-30"); });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_rotateX, -45.0f);
        EXPECT_EQ(dlg.m_rotateY, -30.0f);
    }
    {
        COutputPrefsDlg dlg;
        dlg.m_scale = 1.0f;
        DriveNextModal([&](QDialog& d) { type(d, "2.5", nullptr); });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_scale, 2.5f);
    }
    {
        // A name would be accepted with the old text still in it, so here only the value read
        // shows the selection: "Roof" and not "RedRoof".
        CEditGroupNameDlg dlg;
        dlg.m_name = QStringLiteral("Red");
        DriveNextModal([&](QDialog& d) { type(d, "Roof", nullptr); });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_name.toStdString(), "Roof");
    }
    // One capture covers all three dialogs. The streamed part runs only when the check fails, so
    // front() is not called on an empty list.
    EXPECT_TRUE(capture.m_messages.empty()) << capture.m_messages.front().toStdString();
}
