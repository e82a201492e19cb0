/*
 * Builds the settings dialogs from a few shared control makers and moves their values in and out.
 * A constructor creates the controls and keeps plain pointers to those the exchange needs; Qt's
 * parent widgets own them. DoDataExchange then serves both directions, with the CDataExchange
 * telling loading from saving, so a control must exist before the first exchange. A radio choice
 * travels as a position in its vector, not as a control id. The output scale differs from the
 * other values: it is read back only if its text was edited.
 */
#include "view/dialogs/PreferenceDialogs.h"

#include "model/Ranges.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// One radio button: its control id and its Latin-1 caption. The row's place in the list, not the
// id, decides the value it stands for.
struct CRadioText
{
    int id;
    const char* text;
};

// Radio buttons in one group box, in position order.
QGroupBox* MakeRadioGroup(QWidget* parent, const char* title, const std::vector<CRadioText>& rows,
                          std::vector<QRadioButton*>& radios)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    auto* layout = new QVBoxLayout(box);
    for (const CRadioText& row : rows)
    {
        // Qt makes radio buttons with the same parent exclusive, so having the box as parent keeps
        // this group apart from other radio buttons in the dialog.
        auto* radio = new QRadioButton(QString::fromLatin1(row.text), box);
        SetControlId(radio, row.id);
        layout->addWidget(radio);
        // Appended in row order, so radios must come in empty for a button's index to match its
        // row.
        radios.push_back(radio);
    }
    return box;
}

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, int id, const char* text)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    SetControlId(box, id);
    return box;
}

// A label with its control to the right.
QHBoxLayout* MakeLabelled(QWidget* parent, const char* label, QWidget* control)
{
    // The row starts without a parent; the caller's addLayout hands it to the enclosing layout.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(label), parent));
    row->addWidget(control);
    return row;
}
} // namespace

CSkyDlg::CSkyDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("Sky Texture"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeRadioGroup(
        this, "Sky Textures",
        {{152, "No Sky"}, {153, "Blue Sky"}, {154, "Lightning Sky"}, {155, "Star Field"}},
        m_skyRadios));
    layout->addWidget(MakeOkCancel());
}

void CSkyDlg::DoDataExchange(CDataExchange& dx)
{
    DdxRadio(dx, m_skyRadios, m_skyIndex);
}

CFloorDlg::CFloorDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("Floor Textures"));
    auto* layout = new QVBoxLayout(this);
    // The vector index is the floor number: id 157 is floor 0, and id 176, out of sequence, is
    // still floor 6 because it stands seventh. Reordering the rows would change what a stored
    // m_floorIndex means.
    layout->addWidget(MakeRadioGroup(this, "Floor Textures",
                                     {{157, "No Floor"},
                                      {158, "BW Checker"},
                                      {159, "Jade"},
                                      {160, "White Marble"},
                                      {161, "Wood"},
                                      {162, "Water"},
                                      {176, "Specled"}},
                                     m_floorRadios));
    m_offsetEdit = MakeEdit(this, 163);
    layout->addLayout(MakeLabelled(this, "Floor Offset:", m_offsetEdit));
    layout->addWidget(MakeOkCancel());
}

void CFloorDlg::DoDataExchange(CDataExchange& dx)
{
    DdxText(dx, m_offsetEdit, m_offset);
    DdxRadio(dx, m_floorRadios, m_floorIndex);
}

CDxfPrefsDlg::CDxfPrefsDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("DXF Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Input Preferences"), this);
    auto* inner = new QVBoxLayout(box);
    m_extrudeCheck = MakeCheck(box, 164, "Extrude 2D Polyline");
    m_amountEdit = MakeEdit(box, 104);
    inner->addWidget(m_extrudeCheck);
    inner->addLayout(MakeLabelled(box, "Extrusion Amount:", m_amountEdit));
    layout->addWidget(box);
    layout->addWidget(MakeOkCancel());
}

void CDxfPrefsDlg::DoDataExchange(CDataExchange& dx)
{
    DdxCheck(dx, m_extrudeCheck, m_extrude);
    DdxText(dx, m_amountEdit, m_amount);
    // Checks the amount just exchanged, whether or not extrusion is ticked.
    DdvMinMaxFloat(dx, m_amount, kExtrusionAmountRange.low, kExtrusionAmountRange.high);
}

CViewPrefsDlg::CViewPrefsDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("View Preferences"));
    auto* layout = new QVBoxLayout(this);

    auto* draw = new QGroupBox(QStringLiteral("Draw Preferences"), this);
    auto* drawLayout = new QVBoxLayout(draw);
    m_cullCheck = MakeCheck(draw, 167, "Cull Backfaces");
    m_normalsCheck = MakeCheck(draw, 166, "Draw Vertex Normal");
    drawLayout->addWidget(m_cullCheck);
    drawLayout->addWidget(m_normalsCheck);
    layout->addWidget(draw);

    auto* direction = new QGroupBox(QStringLiteral("Normal Calculation Direction"), this);
    auto* directionLayout = new QHBoxLayout(direction);
    // The box has no caption because QCheckBox does not wrap its text; the label beside it carries
    // the explanation.
    m_inOrderCheck = MakeCheck(direction, 172, "");
    auto* note = new QLabel(QStringLiteral("When this box is checked the normals are calculated in "
                                           "the order the vertices are defined. If it is not "
                                           "check, then they are calculated in reverse order."),
                            direction);
    note->setWordWrap(true);
    // A wrapping label can shrink to a narrow, tall column; the minimum width prevents that.
    note->setMinimumWidth(260);
    // Associates the note with the captionless box.
    note->setBuddy(m_inOrderCheck);
    // The box stays level with the note's first line, and the note's stretch of 1 gives it the
    // spare width.
    directionLayout->addWidget(m_inOrderCheck, 0, Qt::AlignTop);
    directionLayout->addWidget(note, 1);
    layout->addWidget(direction);

    m_angleEdit = MakeEdit(this, 169);
    layout->addLayout(MakeLabelled(this, "Smoothing Angle", m_angleEdit));
    m_povrayEdit = MakeEdit(this, 175);
    // A placeholder is not part of the field's text, so a field left blank still gives an empty
    // m_povrayPath.
    m_povrayEdit->setPlaceholderText(QStringLiteral("povray on the PATH"));
    layout->addLayout(MakeLabelled(this, "POV-Ray Program", m_povrayEdit));
    layout->addWidget(MakeOkCancel());
}

void CViewPrefsDlg::DoDataExchange(CDataExchange& dx)
{
    DdxCheck(dx, m_cullCheck, m_cull);
    DdxCheck(dx, m_normalsCheck, m_drawNormals);
    DdxCheck(dx, m_inOrderCheck, m_inOrder);
    DdxText(dx, m_angleEdit, m_angle);
    // Must follow the angle's DdxText, since it checks the member and not the field.
    DdvMinMaxFloat(dx, m_angle, kSmoothingAngleRange.low, kSmoothingAngleRange.high);
    DdxText(dx, m_povrayEdit, m_povrayPath);
}

COutputPrefsDlg::COutputPrefsDlg(QWidget* parent) : CDdxDialog(parent)
{
    setWindowTitle(QStringLiteral("Output Preferences"));
    auto* layout = new QVBoxLayout(this);
    m_scaleEdit = MakeEdit(this, 168);
    layout->addLayout(MakeLabelled(this, "Scale:", m_scaleEdit));
    m_rawGroupsCheck = MakeCheck(this, 174, "");
    layout->addLayout(MakeLabelled(this, "Groups supported in Raw Format:", m_rawGroupsCheck));
    layout->addWidget(MakeOkCancel());
}

// Loading fills the field and remembers its text; saving reads the scale only if that text
// differs. A model scale of 1200, above the limit of 500, thus survives OK untouched with
// m_scaleChanged false, while typing 2 stores 2 and sets it to true.
void COutputPrefsDlg::DoDataExchange(CDataExchange& dx)
{
    if (!dx.SaveAndValidate() || m_scaleEdit->text() != m_shownScale)
    {
        DdxText(dx, m_scaleEdit, m_scale);
        DdvMinMaxFloat(dx, m_scale, kOutputScaleRange.low, kOutputScaleRange.high);
        m_scaleChanged = dx.SaveAndValidate();
    }
    // Taken from the field after DdxText has filled it, so the later comparison is between texts
    // and the rounding of a float to text cannot pass for an edit.
    if (!dx.SaveAndValidate())
        m_shownScale = m_scaleEdit->text();
    DdxCheck(dx, m_rawGroupsCheck, m_rawGroups);
}
