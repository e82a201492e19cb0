/*
 * Shows the model's groups with their colours, textures and flags, and writes each choice straight
 * into the selected group, so closing the dialog has nothing left to apply or take back. Selecting
 * a group runs ShowGroup, which loads its settings into the other lists and the boxes; the
 * handlers of those controls find the group to change through SelectedGroup. This rests on a row
 * in the group list having the same number as its group in the model. Whether an Ignore box was
 * clicked is left in m_activeChanged for DoColorsCommand.
 */
#include "view/dialogs/CColorTextureDlg.h"

#include "document/CMeshwrightDoc.h"
#include "view/dialogs/CEditGroupNameDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace
{
// Goes by the selection and not by the current item, which can remain when nothing is selected; -1
// means none.
int SelectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

// Programmatic selections do not count as the user's: no change handler runs.
void SelectRow(QListWidget* list, int row)
{
    const QSignalBlocker blocker(list);
    // A row outside the list, such as -1, clears the current item as well as the selection.
    if (row < 0 || row >= list->count())
    {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void SelectRowAtTop(QListWidget* list, int row)
{
    SelectRow(list, row);
    if (QListWidgetItem* item = list->item(row))
        list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// The first entry that begins with the text, case ignored; the selection stays when none does.
void SelectPrefix(QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().startsWith(text, Qt::CaseInsensitive))
        {
            SelectRow(list, row);
            return;
        }
}

void SetCheck(QCheckBox* box, bool on)
{
    if (box->isChecked() != on)
        box->setChecked(on);
}

QString GroupText(const C3dGroup& group)
{
    return QString::fromLatin1(group.m_name.c_str());
}

QListWidget* MakeList(QWidget* parent, int id)
{
    auto* list = new QListWidget(parent);
    SetControlId(list, id);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(160);
    return list;
}
} // namespace

CColorTextureDlg::CColorTextureDlg(CMeshwrightDoc* doc, QWidget* parent)
    : CDdxDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Color & Texture Info"));
    auto* grid = new QGridLayout(this);
    m_groupList = MakeList(this, 119);
    m_colorList = MakeList(this, 118);
    m_colorList->setMinimumWidth(170);
    m_textureList = MakeList(this, 117);
    grid->addWidget(new QLabel(QStringLiteral("Group Name:"), this), 0, 0);
    grid->addWidget(m_groupList, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Group Color:"), this), 0, 1);
    grid->addWidget(m_colorList, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Group Texture:"), this), 0, 2);
    grid->addWidget(m_textureList, 1, 2);

    auto* side = new QVBoxLayout;
    m_drawInColorCheck = new QCheckBox(QStringLiteral("Draw w/Selected Color"), this);
    SetControlId(m_drawInColorCheck, 116);
    m_smoothCheck = new QCheckBox(QStringLiteral("Smooth Group"), this);
    SetControlId(m_smoothCheck, 124);
    m_ignoreCheck = new QCheckBox(QStringLiteral("Ignore Group"), this);
    SetControlId(m_ignoreCheck, 175);
    auto* editName = new QPushButton(QStringLiteral("Edit Name..."), this);
    SetControlId(editName, 120);
    auto* smoothAll = new QPushButton(QStringLiteral("Smooth All"), this);
    SetControlId(smoothAll, 173);
    side->addWidget(m_drawInColorCheck);
    side->addWidget(m_smoothCheck);
    side->addWidget(m_ignoreCheck);
    side->addWidget(editName);
    side->addWidget(smoothAll);
    side->addStretch(1);
    side->addWidget(MakeOkCancel(false));
    grid->addLayout(side, 1, 3);

    connect(m_groupList, &QListWidget::itemSelectionChanged, this,
            &CColorTextureDlg::OnGroupSelChange);
    connect(m_colorList, &QListWidget::itemSelectionChanged, this,
            &CColorTextureDlg::OnColorSelChange);
    connect(m_textureList, &QListWidget::itemSelectionChanged, this,
            &CColorTextureDlg::OnTextureSelChange);
    connect(m_groupList, &QListWidget::itemDoubleClicked, this, &CColorTextureDlg::OnEditName);
    // The boxes report through clicked, which setChecked does not emit, so ShowGroup and
    // SyncChecks can set them without writing to a group.
    connect(m_drawInColorCheck, &QCheckBox::clicked, this, &CColorTextureDlg::OnDrawInColor);
    connect(m_smoothCheck, &QCheckBox::clicked, this, &CColorTextureDlg::OnSmoothGroup);
    connect(m_ignoreCheck, &QCheckBox::clicked, this, &CColorTextureDlg::OnIgnoreGroup);
    connect(editName, &QPushButton::clicked, this, &CColorTextureDlg::OnEditName);
    connect(smoothAll, &QPushButton::clicked, this, &CColorTextureDlg::OnSmoothAll);
}

void CColorTextureDlg::OnInitDialog()
{
    // Rows follow the order of the tables, so a row number is also the index stored in the group.
    for (int i = 0; i < kColorCount; ++i)
        m_colorList->addItem(QString::fromLatin1(ColorTable[i].name));
    for (int i = 0; i < kTextureCount; ++i)
        m_textureList->addItem(QString::fromLatin1(TextureTable[i]));
    if (m_doc->Model().GroupCount() > 0)
    {
        for (int i = 0; i < m_doc->Model().GroupCount(); ++i)
        {
            // A null group still gets a row, an empty one, to keep row numbers equal to group
            // indices.
            const C3dGroup* group = m_doc->Model().m_groups.GetAt(i);
            m_groupList->addItem(group ? GroupText(*group) : QString());
        }
        // ShowGroup loads the first group into the lists, the boxes and the exchange members but
        // does not select its row. The exchange below does that by the m_groupName set here, so
        // the order matters.
        ShowGroup(0);
    }
    UpdateData(false);
}

void CColorTextureDlg::DoDataExchange(CDataExchange& dx)
{
    if (dx.SaveAndValidate())
    {
        // Saving only fills the dialog's own members, for the model already has the changes. With
        // nothing selected the names are empty and the texture index is -1.
        const int group = SelectedRow(m_groupList);
        m_groupName = group < 0 ? QString() : m_groupList->item(group)->text();
        const int color = SelectedRow(m_colorList);
        m_colorName = color < 0 ? QString() : m_colorList->item(color)->text();
        m_textureIndex = SelectedRow(m_textureList);
        return;
    }
    SelectPrefix(m_groupList, m_groupName);
    SelectPrefix(m_colorList, m_colorName);
    SelectRow(m_textureList, m_textureIndex);
}

void CColorTextureDlg::ShowGroup(int index)
{
    const int count = m_doc->Model().GroupCount();
    if (count == 0 || index < 0)
        return;
    // An index past the end shows the last group: with three groups, 5 becomes 2.
    const C3dGroup* group = m_doc->Model().m_groups.GetAt(index < count ? index : count - 1);
    if (!group)
        return;
    // Both lists are set with their signals blocked; otherwise showing a group would run the
    // handlers that write to the selected one.
    SelectRowAtTop(m_colorList, group->m_colorIndex);
    SelectRowAtTop(m_textureList, group->m_textureIndex);
    m_drawInColorCheck->setChecked(group->m_drawInColor != 0);
    m_smoothCheck->setChecked(group->m_smooth != 0);
    m_ignoreCheck->setChecked(group->m_active == 0);
    m_groupName = GroupText(*group);
    const bool colorValid = group->m_colorIndex >= 0 && group->m_colorIndex < kColorCount;
    m_colorName =
        colorValid ? QString::fromLatin1(ColorTable[group->m_colorIndex].name) : QString();
    m_textureIndex = group->m_textureIndex;
}

C3dGroup* CColorTextureDlg::SelectedGroup() const
{
    const int row = SelectedRow(m_groupList);
    // Callers must test for null: it comes back when no row is selected and when the entry itself
    // is null.
    if (row < 0 || row >= m_doc->Model().GroupCount())
        return nullptr;
    return m_doc->Model().m_groups.GetAt(row);
}

void CColorTextureDlg::OnGroupSelChange()
{
    const int row = SelectedRow(m_groupList);
    // Losing the selection leaves the last shown settings in place.
    if (row >= 0)
        ShowGroup(row);
}

void CColorTextureDlg::OnColorSelChange()
{
    C3dGroup* group = SelectedGroup();
    const int color = SelectedRow(m_colorList);
    // A cleared selection gives -1, which must not be stored as a colour.
    if (group && color >= 0)
        m_doc->Model().SetGroupColor(*group, static_cast<short>(color)); // the true colour too
}

void CColorTextureDlg::OnTextureSelChange()
{
    C3dGroup* group = SelectedGroup();
    const int texture = SelectedRow(m_textureList);
    if (group && texture >= 0)
        group->m_textureIndex = static_cast<short>(texture);
}

void CColorTextureDlg::OnDrawInColor()
{
    if (C3dGroup* group = SelectedGroup())
    {
        // All three flags are written from the boxes, so these must already show the group's
        // state; SyncChecks brings them up to date when the dialog becomes active again.
        group->m_drawInColor = m_drawInColorCheck->isChecked() ? 1 : 0;
        group->m_smooth = m_smoothCheck->isChecked() ? 1 : 0;
        group->m_active = m_ignoreCheck->isChecked() ? 0 : 1;
    }
}

void CColorTextureDlg::OnSmoothGroup()
{
    if (C3dGroup* group = SelectedGroup())
        group->m_smooth = m_smoothCheck->isChecked() ? 1 : 0;
}

void CColorTextureDlg::OnIgnoreGroup()
{
    if (C3dGroup* group = SelectedGroup())
    {
        group->m_active = m_ignoreCheck->isChecked() ? 0 : 1;
        // Stays 1 even when the box is clicked back; DoColorsCommand reads it after the dialog
        // closes and then centres the model.
        m_activeChanged = 1;
    }
}

void CColorTextureDlg::OnSmoothAll()
{
    for (int i = 0; i < m_doc->Model().GroupCount(); ++i)
        if (C3dGroup* group = m_doc->Model().m_groups.GetAt(i))
            group->m_smooth = 1;
    // Brings the smooth box up to date; with no group selected the -1 makes ShowGroup return at
    // once.
    ShowGroup(SelectedRow(m_groupList));
}

void CColorTextureDlg::OnEditName()
{
    const int row = SelectedRow(m_groupList);
    C3dGroup* group = SelectedGroup();
    if (!group)
        return;
    CEditGroupNameDlg dlg(this);
    dlg.m_name = GroupText(*group);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The row will show the name as RenamedGroupName returned it, which may differ from the typed
    // text.
    group->m_name = RenamedGroupName(dlg.m_name.toStdString());
    // Without the blocker, taking out the selected row could move the selection and run
    // OnGroupSelChange for a neighbour.
    const QSignalBlocker blocker(m_groupList);
    // takeItem gives up ownership, so the item is deleted here; inserting at the same row keeps
    // rows and groups in step.
    delete m_groupList->takeItem(row);
    m_groupList->insertItem(row, GroupText(*group));
    SelectRow(m_groupList, row);
}

void CColorTextureDlg::SyncChecks()
{
    // Only the boxes are refreshed, the lists are left alone; without a selected group nothing
    // changes.
    if (const C3dGroup* group = SelectedGroup())
    {
        SetCheck(m_drawInColorCheck, group->m_drawInColor != 0);
        SetCheck(m_smoothCheck, group->m_smooth != 0);
        SetCheck(m_ignoreCheck, group->m_active == 0);
    }
}

void CColorTextureDlg::changeEvent(QEvent* event)
{
    // Back from another window (the name dialog, a message box): the boxes show the group as it
    // is now. Not on paints: a check box repaints itself before it reports its click, and a sync
    // then would put the old flag back first.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SyncChecks();
    CDdxDialog::changeEvent(event);
}
