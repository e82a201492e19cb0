#pragma once

// Dialog data exchange: members are copied into the controls when a dialog opens and copied
// back, validated, when the user presses OK. A failed check shows the message, focuses the
// failing field and keeps the dialog open.

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QShowEvent;
class QWidget;

// Receives validation messages in place of the message box while set (tests use it).
using CDdxMessageSink = std::function<void(const QString& text)>;
void SetDdxMessageSink(CDdxMessageSink sink); // an empty sink restores the message box
// Shows a validation message: exclamation mark, OK, the application's caption.
void DdxMessageBox(QWidget* parent, const QString& text);

// Controls carry their resource number as object name, so code and tests find them by it.
void SetControlId(QWidget* control, int id);
QString ControlName(int id);
template <typename T> T* FindControl(const QWidget* dialog, int id)
{
    return dialog->findChild<T*>(ControlName(id));
}

// Text of a float as the edits show it: up to six significant digits.
QString FloatText(double value);

class CDataExchange
{
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate)
        : m_dialog(dialog), m_saveAndValidate(saveAndValidate)
    {
    }

    bool SaveAndValidate() const { return m_saveAndValidate; }
    bool Failed() const { return m_failed; }
    QWidget* Dialog() const { return m_dialog; }

    // Shows the message, focuses the control last exchanged and stops the exchange.
    void Fail(const QString& message);
    void PrepareControl(QWidget* control) { m_lastControl = control; }

private:
    QWidget* m_dialog;
    QWidget* m_lastControl = nullptr;
    bool m_saveAndValidate;
    bool m_failed = false;
};

// Radio group: the button at position `value` is checked, none for any other value; reading
// gives the position of the checked button, or -1.
void DdxRadio(CDataExchange& dx, const std::vector<QRadioButton*>& group, short& value);
// Check box: 1 checked, 2 indeterminate, 0 and values outside 0..2 unchecked.
void DdxCheck(CDataExchange& dx, QCheckBox* box, short& value);
// Float edit; reading refuses text that is not a number.
void DdxText(CDataExchange& dx, QLineEdit* edit, float& value);
void DdxText(CDataExchange& dx, QLineEdit* edit, QString& value);
// Range check of the value just read, bounds inclusive.
void DdvMinMaxFloat(CDataExchange& dx, float value, float minValue, float maxValue);
void DdvMaxChars(CDataExchange& dx, const QString& value, int maxChars);

// A modal dialog with data exchange: OnInitDialog runs when it is first shown, OK validates.
class CDdxDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CDdxDialog(QWidget* parent);

    // Copies members into the controls (false) or validates and copies them back (true).
    bool UpdateData(bool saveAndValidate);
    void accept() override;

protected:
    virtual void DoDataExchange(CDataExchange& dx) = 0;
    virtual void OnInitDialog() { UpdateData(false); }
    void showEvent(QShowEvent* event) override;

    // OK (1) and Cancel (2) in a row at the bottom of `layout`'s owner.
    QWidget* MakeOkCancel(bool withCancel = true);

private:
    bool m_initialized = false;
};
