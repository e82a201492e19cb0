#pragma once

// The settings dialogs: sky, floor, DXF input, view and output preferences. Each copies its
// members into the controls when it opens and back, validated, on OK.

#include "platform/Ddx.h"

#include <vector>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// "Sky Texture": 0 No Sky, 1 Blue Sky, 2 Lightning Sky, 3 Star Field.
class CSkyDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CSkyDlg(QWidget* parent = nullptr);

    short m_skyIndex = 0;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    std::vector<QRadioButton*> m_skyRadios;
};

// "Floor Textures": the floor height in output units and one of seven floors.
class CFloorDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CFloorDlg(QWidget* parent = nullptr);

    float m_offset = 0.0f;
    short m_floorIndex = 0;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_offsetEdit;
    std::vector<QRadioButton*> m_floorRadios;
};

// "DXF Preferences": extrusion of 2D polylines and its amount, 0.01 to 100.
class CDxfPrefsDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CDxfPrefsDlg(QWidget* parent = nullptr);

    short m_extrude = 0;
    float m_amount = 0.0f;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QCheckBox* m_extrudeCheck;
    QLineEdit* m_amountEdit;
};

// "View Preferences": the view's two drawing flags, the normal direction and the smoothing
// angle, 0 to 180 degrees.
class CViewPrefsDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CViewPrefsDlg(QWidget* parent = nullptr);

    short m_cull = 0;
    short m_drawNormals = 0;
    short m_inOrder = 0;
    float m_angle = 0.0f;
    QString m_povrayPath; // empty: povray on the PATH

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QCheckBox* m_cullCheck;
    QCheckBox* m_normalsCheck;
    QCheckBox* m_inOrderCheck;
    QLineEdit* m_angleEdit;
    QLineEdit* m_povrayEdit;
};

// "Output Preferences": the output scale, 0.001 to 500, and groups in RAW output.
class COutputPrefsDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit COutputPrefsDlg(QWidget* parent = nullptr);

    float m_scale = 0.0f;
    short m_rawGroups = 0;
    // Whether the user changed the scale's text: a model's own size may lie outside the range a
    // user may type, and is kept as it is while its text stands.
    bool m_scaleChanged = false;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_scaleEdit;
    QString m_shownScale;
    QCheckBox* m_rawGroupsCheck;
};
