#pragma once

#include "platform/Ddx.h"

class QLineEdit;

// "Rotate X, Y, Z": three angles in degrees, each from -360 to 360.
class CRotateDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CRotateDlg(QWidget* parent = nullptr);

    float m_rotateX = 0.0f;
    float m_rotateY = 0.0f;
    float m_rotateZ = 0.0f;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_editX;
    QLineEdit* m_editY;
    QLineEdit* m_editZ;
};
