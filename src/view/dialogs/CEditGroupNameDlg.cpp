/*
 * Asks for one group name: the caller fills m_name before exec, and the data exchange moves it to
 * the line edit and back.
 */
#include "view/dialogs/CEditGroupNameDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CEditGroupNameDlg::CEditGroupNameDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Group Name"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Group Name:"), this));
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, 102);
    m_edit->setMinimumWidth(240);
    layout->addWidget(m_edit);
    layout->addWidget(MakeOkCancel());
}

void CEditGroupNameDlg::DoDataExchange(CDataExchange& dx)
{
    DdxText(dx, m_edit, m_name);
    // Comes after the transfer, so that the length tested is that of the text just typed.
    DdvMaxChars(dx, m_name, kMaxNameLength);
}
