/*
 * Asks for three rotation angles, which start at zero and are exchanged between the line edits and
 * the members that DoRotateCommand reads after OK.
 */
#include "view/dialogs/CRotateDlg.h"

#include "model/Ranges.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CRotateDlg::CRotateDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("Rotate X, Y, Z"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // One row for each axis; the address of the member lets the loop below store the new edit in
    // it. All three must be set before DoDataExchange uses them.
    const struct
    {
        const char* label;
        int id;
        QLineEdit** edit;
    } rows[] = {{"Rotate X: ", 102, &m_editX},
                {"Rotate Y: ", 104, &m_editY},
                {"Rotate Z: ", 106, &m_editZ}};
    int row = 0;
    for (const auto& r : rows)
    {
        auto* edit = new QLineEdit(this);
        SetControlId(edit, r.id);
        *r.edit = edit;
        grid->addWidget(new QLabel(QString::fromLatin1(r.label), this), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Degrees"), this), row, 2);
        ++row;
    }
    layout->addLayout(grid);
    layout->addWidget(MakeOkCancel());
}

void CRotateDlg::DoDataExchange(CDataExchange& dx)
{
    DdxText(dx, m_editX, m_rotateX);
    // Each check directly follows the transfer of its own field, as it tests the value just read.
    // Both limits come from kRotationRange.
    DdvMinMaxFloat(dx, m_rotateX, kRotationRange.low, kRotationRange.high);
    DdxText(dx, m_editY, m_rotateY);
    DdvMinMaxFloat(dx, m_rotateY, kRotationRange.low, kRotationRange.high);
    DdxText(dx, m_editZ, m_rotateZ);
    DdvMinMaxFloat(dx, m_rotateZ, kRotationRange.low, kRotationRange.high);
}
