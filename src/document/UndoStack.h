#pragma once

#include "model/C3dModel.h"

#include <deque>
#include <string>
#include <vector>

// What an edit of the desktop program can change in a model: where its vertices are, what its
// groups look like, and the zoom. Taken before each edit, so that Undo can put it back.
struct CModelSnapshot
{
    struct CGroupLook
    {
        std::string name;
        short colorIndex = 0, textureIndex = 0, drawInColor = 0, smooth = 0, active = 1;
        int material = -1; // the group's material, and its true colour
        double baseColor[4] = {1, 1, 1, 1};
        bool operator==(const CGroupLook&) const = default;
    };
    bool withVertices = true; // a zoom keeps no vertices: it does not move them
    std::vector<C3dPoint> vertices;
    std::vector<C3dPoint> cornerNormals; // the file's normals, which turn with the vertices
    std::vector<CGroupLook> groups;
    float zoom = 0.0f;
    bool modified = false;

    static CModelSnapshot Take(const C3dModel& model, bool modified, bool withVertices = true);
    // Whether the groups look alike in both (names, colours, textures, smoothing, ignoring).
    bool SameGroupLooks(const CModelSnapshot& other) const { return groups == other.groups; }
    // False when the model no longer has the vertex and group counts the snapshot was taken of.
    bool Fits(const C3dModel& model) const;
    // Puts the snapshot back; the normals are made again from it.
    void Restore(C3dModel& model) const;
};

// Undo and Redo over snapshots: each edit pushes the state before it; Undo swaps the current
// state for the last one pushed, Redo the other way round. A new model empties both.
class CUndoStack
{
public:
    static constexpr std::size_t kDepth = 20;

    void Push(CModelSnapshot before);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Puts the last state back, keeping the present one for the way back; false when there is
    // none or it no longer fits the model. `modified` is the document's flag, swapped as well.
    bool Undo(C3dModel& model, bool& modified) { return Step(m_undo, m_redo, model, modified); }
    bool Redo(C3dModel& model, bool& modified) { return Step(m_redo, m_undo, model, modified); }
    void Clear();

private:
    static bool Step(std::deque<CModelSnapshot>& from, std::deque<CModelSnapshot>& to,
                     C3dModel& model, bool& modified);
    std::deque<CModelSnapshot> m_undo, m_redo;
};
