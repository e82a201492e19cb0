#pragma once

#include "platform/Ddx.h"

class QLabel;
class QLineEdit;

// "Simplify": the share of the triangles to keep, and the triangle count before and about
// after as the share is typed.
class CSimplifyDlg : public CDdxDialog
{
    Q_OBJECT

public:
    CSimplifyDlg(long long triangles, QWidget* parent = nullptr);

    float m_ratio = 0.5f;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    void ShowCounts();

    long long m_triangles;
    QLineEdit* m_editRatio;
    QLabel* m_counts;
};
