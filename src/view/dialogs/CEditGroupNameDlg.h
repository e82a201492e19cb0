#pragma once

#include "model/Ranges.h"
#include "platform/Ddx.h"

class QLineEdit;

// "Edit Group Name": one name of at most 40 characters.
class CEditGroupNameDlg : public CDdxDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxNameLength = kGroupNameMaxChars;

    explicit CEditGroupNameDlg(QWidget* parent = nullptr);

    QString m_name;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_edit;
};
