#pragma once

#include "platform/Ddx.h"

class C3dGroup;
class CMeshwrightDoc;
class QCheckBox;
class QListWidget;
class QEvent;
class QPushButton;

// "Color & Texture Info": edits the live groups of the document; every change is made the
// moment the user makes it, so there is no Cancel.
class CColorTextureDlg : public CDdxDialog
{
    Q_OBJECT

public:
    explicit CColorTextureDlg(CMeshwrightDoc* doc, QWidget* parent = nullptr);

    // Puts a group's colour, texture and flags into the controls; an index past the end
    // shows the last group, a negative one nothing. The group list's selection stays.
    void ShowGroup(int index);

    CMeshwrightDoc* m_doc;
    short m_activeChanged = 0; // "Ignore Group" was clicked: the model must be re-scaled

protected:
    void DoDataExchange(CDataExchange& dx) override;
    void OnInitDialog() override;
    void changeEvent(QEvent* event) override;

private:
    C3dGroup* SelectedGroup() const;
    void OnGroupSelChange();
    void OnColorSelChange();
    void OnTextureSelChange();
    void OnDrawInColor();
    void OnSmoothGroup();
    void OnIgnoreGroup();
    void OnSmoothAll();
    void OnEditName();
    void SyncChecks();

    QListWidget* m_groupList;
    QListWidget* m_colorList;
    QListWidget* m_textureList;
    QCheckBox* m_drawInColorCheck;
    QCheckBox* m_smoothCheck;
    QCheckBox* m_ignoreCheck;

    // What the data exchange selects when the dialog opens.
    QString m_groupName;
    QString m_colorName;
    int m_textureIndex = -1;
};
