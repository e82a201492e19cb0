#pragma once

#include "model/C3dModel.h"
#include "model/FormatIo.h"

// One read as a reader sees it: the model it builds, its options and its messages, under the
// names the readers' code uses, and the result it answers with. While it lasts the model's own
// reports (a failed allocation) go to the same messages and count for the result.
class CReadContext
{
public:
    CReadContext(C3dModel& model, const ReadOptions& options, Messages& messages);
    ~CReadContext();
    CReadContext(const CReadContext&) = delete;
    CReadContext& operator=(const CReadContext&) = delete;

    operator C3dModel&() { return m_model; }
    operator const C3dModel&() const { return m_model; }

    // Building, as the model does it.
    C3dGroup* SetGroup(const char* name, short colorIndex, short textureIndex)
    {
        return m_model.SetGroup(name, colorIndex, textureIndex);
    }
    int FindVertex(const C3dPoint& point) const { return m_model.FindVertex(point); }
    int AddVertex(const C3dPoint& point) { return m_model.AddVertex(point); }
    int AddTriangle(C3dPoint p1, C3dPoint p2, C3dPoint p3)
    {
        return m_model.AddTriangle(p1, p2, p3);
    }
    int AddQuad(C3dPoint p1, C3dPoint p2, C3dPoint p3, C3dPoint p4)
    {
        return m_model.AddQuad(p1, p2, p3, p4);
    }
    int AddPolygon(const C3dPolygon& polygon) { return m_model.AddPolygon(polygon); }
    int AddPolygon(C3dPolygon* polygon) { return m_model.AddPolygon(polygon); }
    void ReleaseVertexHash() { m_model.ReleaseVertexHash(); }
    void SmoothCurrentGroup() { m_model.SmoothCurrentGroup(); }
    void RemoveEmptyGroups() { m_model.RemoveEmptyGroups(); }
    void Clear(bool update) { m_model.Clear(update); }
    long PolygonCount() const { return m_model.PolygonCount(); }
    int VertexCount() const { return m_model.VertexCount(); }
    void ReportOutOfMemory(const char* what) { m_model.ReportOutOfMemory(what); }
    // What readers leave out, as the model counts and reports it.
    static bool IsFinite(const C3dPoint& p) { return C3dModel::IsFinite(p); }
    void NonFiniteVertex(long number) { m_model.NonFiniteVertex(number); }
    void LeftOutPolygon() { m_model.LeftOutPolygon(); }
    void PolygonNamesNoPoint(long polygon, long point, long points)
    {
        m_model.PolygonNamesNoPoint(polygon, point, points);
    }
    // The common end of every read: what follows concerns the whole file, and the model gets
    // its normals as the options ask.
    void FinishRead();

    // Messages.
    void StatusMessage(const char* format, ...) MW_PRINTF(2, 3);
    void ErrorMessage(const char* format, ...) MW_PRINTF(2, 3);
    void InfoMessage(const char* format, ...) MW_PRINTF(2, 3);
    // An error or a notice about one line of the file (0: none); the place then has no line
    // again. ErrorAt answers false, for a reader's `return ErrorAt(...)`.
    bool ErrorAt(long line, const char* format, ...) MW_PRINTF(3, 4);
    void InfoAt(long line, const char* format, ...) MW_PRINTF(3, 4);
    void BeginWait() { m_report.BeginWait(); }
    void EndWait() { m_report.EndWait(); }

    // Whether an error was reported, and the first one's text.
    ReadResult Result() const;

    C3dModel& m_model;
    CPagedArray<C3dVertex>& m_vertices;
    CPagedArray<C3dPoint>& m_vertexNormals;
    CPagedPtrArray<C3dGroup>& m_groups;
    C3dGroup*& m_currentGroup;
    const bool& m_outOfMemory;
    CFilePlace& m_place;
    std::string& m_errorReason;
    // Why the read found no polygon, where the reader knows (it met only what it drops).
    std::string m_emptyReason;

    // The options, under the names the readers know them by.
    const ReadOptions& m_options;
    const short m_extrude2dPolylines;
    const float m_extrusionAmount;
    const short m_dxfBlocksInPlace;
    const short m_nffSolidSegments;
    const short m_objMaterials;
    const short m_partialRead;

private:
    CPassingMessages m_report; // every report of the read, the model's own too
    Messages* m_modelMessages;
};
