/*
 * Asks for a share of the triangles and previews the resulting count. The constructor ties edits
 * of the ratio field to ShowCounts, which works from the raw text, while DoDataExchange moves the
 * value between the field and m_ratio and checks its range.
 */
#include "view/dialogs/CSimplifyDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

namespace
{
// A share of the triangles from a thousandth to all of them.
constexpr float kLeast = 0.001f;
} // namespace

CSimplifyDlg::CSimplifyDlg(long long triangles, QWidget* parent)
    : CDdxDialog(parent), m_triangles(triangles)
{
    setWindowTitle(QStringLiteral("Simplify"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_editRatio = new QLineEdit(this);
    SetControlId(m_editRatio, 102);
    grid->addWidget(new QLabel(QStringLiteral("Keep: "), this), 0, 0);
    grid->addWidget(m_editRatio, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("of the triangles (0.001 to 1)"), this), 0, 2);
    layout->addLayout(grid);
    m_counts = new QLabel(this);
    layout->addWidget(m_counts);
    layout->addWidget(MakeOkCancel());
    connect(m_editRatio, &QLineEdit::textChanged, this, &CSimplifyDlg::ShowCounts);
}

// Text that is no number or is out of range shows "?". With 1001 triangles, 0.5 gives 500.5, which
// llround takes to 501.
void CSimplifyDlg::ShowCounts()
{
    bool number = false;
    const double ratio = m_editRatio->text().toDouble(&number);
    QString after = QStringLiteral("?");
    if (number && ratio >= kLeast && ratio <= 1)
        after = QString::number(std::llround(ratio * static_cast<double>(m_triangles)));
    m_counts->setText(QStringLiteral("Triangles: %1 now, about %2 after")
                          .arg(QString::number(m_triangles), after));
}

void CSimplifyDlg::DoDataExchange(CDataExchange& dx)
{
    DdxText(dx, m_editRatio, m_ratio);
    DdvMinMaxFloat(dx, m_ratio, kLeast, 1.0f);
    // textChanged is silent when the text stays the same, so the label is also filled here.
    ShowCounts();
}
