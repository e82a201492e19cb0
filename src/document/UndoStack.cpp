/*
 * Captures the state of a model that an edit may change, writes it back, and moves such snapshots
 * between an undo and a redo deque, each with its newest entry at the back. A push takes the state
 * before an edit and empties the redo deque. A step takes the newest snapshot off one deque, puts
 * the present state on the other and only then restores. Vertices, normals and groups are matched
 * by index alone, so a snapshot is applied only to a model with the same counts.
 */
#include "document/UndoStack.h"

#include <algorithm>
#include <utility>

CModelSnapshot CModelSnapshot::Take(const C3dModel& model, bool modified, bool withVertices)
{
    CModelSnapshot s;
    s.withVertices = withVertices;
    if (withVertices)
        s.vertices.reserve(static_cast<std::size_t>(model.m_vertices.GetSize()));
    for (int i = 0; withVertices && i < model.m_vertices.GetSize(); ++i)
    {
        const C3dVertex* v = model.m_vertices.GetAt(i);
        // A null vertex still takes a slot, so that index i here stays index i in the model.
        s.vertices.push_back(v ? C3dPoint(*v) : C3dPoint());
    }
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        // A null group leaves a default look behind, which keeps the later groups at their own
        // index.
        CGroupLook look;
        if (const C3dGroup* group = model.m_groups.GetAt(g))
        {
            look = {group->m_name,        group->m_colorIndex, group->m_textureIndex,
                    group->m_drawInColor, group->m_smooth,     group->m_active};
            look.material = group->m_material;
            if (const C3dMaterial* material = model.MaterialOf(*group))
                std::copy(material->baseColor, material->baseColor + 4, look.baseColor);
        }
        s.groups.push_back(std::move(look));
    }
    if (withVertices)
        model.m_cornerNormals.ForEach([&](const C3dPoint& n) { s.cornerNormals.push_back(n); });
    s.zoom = model.m_zoom;
    s.modified = modified;
    return s;
}

// Without vertices only the group count matters: a zoom snapshot has empty vertex and normal
// lists, which must not be compared with the model's.
bool CModelSnapshot::Fits(const C3dModel& model) const
{
    return (!withVertices ||
            (vertices.size() == static_cast<std::size_t>(model.m_vertices.GetSize()) &&
             cornerNormals.size() == static_cast<std::size_t>(model.m_cornerNormals.GetSize()))) &&
           groups.size() == static_cast<std::size_t>(model.m_groups.GetSize());
}

void CModelSnapshot::Restore(C3dModel& model) const
{
    if (!Fits(model))
        return;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(static_cast<int>(g)))
        {
            const CGroupLook& look = groups[g];
            group->m_name = look.name;
            group->m_colorIndex = look.colorIndex;
            group->m_textureIndex = look.textureIndex;
            group->m_drawInColor = look.drawInColor;
            group->m_smooth = look.smooth;
            group->m_active = look.active;
            group->m_material = look.material;
            // Looked up after the group's fields are back, so that the colour goes to the material
            // of the restored group.
            if (C3dMaterial* material = model.MaterialOf(*group))
                std::copy(look.baseColor, look.baseColor + 4, material->baseColor);
        }
    if (withVertices)
        for (std::size_t i = 0; i < cornerNormals.size(); ++i)
            model.m_cornerNormals.At(static_cast<int>(i)) = cornerNormals[i];
    model.m_zoom = zoom;
    if (withVertices)
        model.PlaceVertices(vertices); // makes the normals again, which smoothing depends on too
    else
        model.NotifyChanged();
}

void CUndoStack::Push(CModelSnapshot before)
{
    m_undo.push_back(std::move(before));
    // The oldest states go first: with 20 held, the next push drops the one at the front.
    while (m_undo.size() > kDepth)
        m_undo.pop_front();
    m_redo.clear();
}

bool CUndoStack::Step(std::deque<CModelSnapshot>& from, std::deque<CModelSnapshot>& to,
                      C3dModel& model, bool& modified)
{
    // Tested before anything is moved, so a refused step leaves both deques, the model and the
    // flag as they were.
    if (from.empty() || !from.back().Fits(model))
        return false;
    CModelSnapshot restore = std::move(from.back());
    from.pop_back();
    // Must come before Restore overwrites the model. It copies vertices only if the restored
    // snapshot has them, so the way back covers the same state.
    to.push_back(CModelSnapshot::Take(model, modified, restore.withVertices));
    restore.Restore(model);
    modified = restore.modified;
    return true;
}

void CUndoStack::Clear()
{
    m_undo.clear();
    m_redo.clear();
}
