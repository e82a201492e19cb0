#pragma once

#include "platform/Ddx.h"

class QLineEdit;

// "Edit Group Name": one name of at most 40 characters.
class CEditGroupNameDlg : public CDdxDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxNameLength = 40;

    explicit CEditGroupNameDlg(QWidget* parent = nullptr);

    QString m_name;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_edit;
};
