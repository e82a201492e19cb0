/*
 * Moves values between a dialog's controls and its members, one direction per pass: UpdateData
 * builds a CDataExchange, the dialog's DoDataExchange runs the Ddx and Ddv calls on it, and the
 * result tells whether none failed. Each Ddx call records its control before working, so a
 * following check can send the focus back there. After the first failure the remaining calls
 * return at once, so one pass shows one message. The first showing fills the controls, and OK
 * reads them and closes the dialog only on success.
 */
#include "platform/Ddx.h"

#include "platform/QtUserInterface.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <cmath>
#include <cstdlib>

namespace
{
CDdxMessageSink& MessageSink()
{
    // Static inside the function, so it exists by the first call whatever the order in which other
    // static objects are constructed.
    static CDdxMessageSink sink;
    return sink;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A number, optionally surrounded by blanks, and nothing else; it must fit a float.
bool ParseFloat(const QString& text, float& value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (IsBlank(*p))
        ++p;
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    if (end == p)
        return false;
    while (IsBlank(*end))
        ++end;
    // Text left over after the blanks refuses the whole entry: "2.5 " is 2.5, but "2.5 mm" is no
    // number.
    if (*end != '\0')
        return false;
    // 1e39 fits a double but turns infinite here, which the next test refuses.
    const float f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false; // "inf", "nan" and overflow would slip through every range check
    value = f;
    return true;
}
} // namespace

void SetDdxMessageSink(CDdxMessageSink sink)
{
    MessageSink() = std::move(sink);
}

void DdxMessageBox(QWidget* parent, const QString& text)
{
    if (MessageSink())
    {
        MessageSink()(text);
        return;
    }
    ExecCaptionedBox(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void SetControlId(QWidget* control, int id)
{
    control->setObjectName(ControlName(id));
}

QString ControlName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

QString FloatText(double value)
{
    return QString::asprintf("%.*g", 6, value);
}

void CDataExchange::Fail(const QString& message)
{
    // The message comes first because the box takes the focus while it is open; the control can
    // have it back only afterwards.
    DdxMessageBox(m_dialog, message);
    if (m_lastControl)
    {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl))
            edit->selectAll();
    }
    m_failed = true;
}

void DdxRadio(CDataExchange& dx, const std::vector<QRadioButton*>& group, short& value)
{
    if (dx.Failed() || group.empty())
        return;
    dx.PrepareControl(group.front());
    if (dx.SaveAndValidate())
    {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
            {
                value = static_cast<short>(i);
                break;
            }
        return;
    }
    // Auto-exclusive buttons cannot all be cleared; lift it while setting them.
    for (size_t i = 0; i < group.size(); ++i)
    {
        QRadioButton* button = group[i];
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        // A value of -1 matches no position, so every button ends up unchecked.
        button->setChecked(static_cast<int>(i) == value);
        button->setAutoExclusive(exclusive);
    }
}

void DdxCheck(CDataExchange& dx, QCheckBox* box, short& value)
{
    if (dx.Failed())
        return;
    dx.PrepareControl(box);
    if (dx.SaveAndValidate())
    {
        switch (box->checkState())
        {
        case Qt::Checked:
            value = 1;
            break;
        case Qt::PartiallyChecked:
            value = 2;
            break;
        default:
            value = 0;
            break;
        }
        return;
    }
    if (value == 2)
    {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    else
        box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
}

void DdxText(CDataExchange& dx, QLineEdit* edit, float& value)
{
    if (dx.Failed())
        return;
    dx.PrepareControl(edit);
    if (!dx.SaveAndValidate())
    {
        edit->setText(FloatText(value));
        return;
    }
    float parsed = 0.0f;
    if (!ParseFloat(edit->text(), parsed))
    {
        dx.Fail(QStringLiteral("Please enter a number."));
        return;
    }
    // Reached only with a fully parsed number, so a refused entry leaves the member as it was.
    value = parsed;
}

void DdxText(CDataExchange& dx, QLineEdit* edit, QString& value)
{
    if (dx.Failed())
        return;
    dx.PrepareControl(edit);
    if (dx.SaveAndValidate())
        value = edit->text();
    else
        edit->setText(value);
}

// Call this right after the DdxText of the same edit, because Fail focuses the control prepared
// last. The value is already in the member by then, and a failure does not restore the old one.
// With bounds 0.01 and 100, typing 100 passes and 0.005 is refused.
void DdvMinMaxFloat(CDataExchange& dx, float value, float minValue, float maxValue)
{
    if (dx.Failed() || !dx.SaveAndValidate())
        return;
    if (value < minValue || value > maxValue)
        dx.Fail(QStringLiteral("Please enter a number between %1 and %2.")
                    .arg(FloatText(minValue), FloatText(maxValue)));
}

void DdvMaxChars(CDataExchange& dx, const QString& value, int maxChars)
{
    if (dx.Failed() || !dx.SaveAndValidate())
        return;
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (value.size() > maxChars)
        dx.Fail(QStringLiteral("Please enter no more than %1 characters.").arg(maxChars));
}

CDdxDialog::CDdxDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

bool CDdxDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CDdxDialog::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CDdxDialog::showEvent(QShowEvent* event)
{
    if (!m_initialized)
    {
        // Set before OnInitDialog runs and never cleared, so showing a hidden dialog again keeps
        // what its controls hold.
        m_initialized = true;
        OnInitDialog();
        // As a dialog opens, the first control that takes Tab has the focus and an edit there
        // has its text selected, so typing replaces it. Tabbing in selects too (QLineEdit).
        if (!focusWidget())
            focusNextChild();
        if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()))
            edit->selectAll();
    }
    QDialog::showEvent(event);
}

// The row is a child of the dialog, but the caller still has to place it in a layout. OK goes
// through accept and so validates; Cancel goes to reject without an exchange.
QWidget* CDdxDialog::MakeOkCancel(bool withCancel)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), row);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDdxDialog::accept);
    layout->addWidget(ok);
    if (withCancel)
    {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), row);
        SetControlId(cancel, 2);
        connect(cancel, &QPushButton::clicked, this, &CDdxDialog::reject);
        layout->addWidget(cancel);
    }
    return row;
}
