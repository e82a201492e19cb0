#pragma once

#include "model/C3dModel.h"
#include "model/FormatIo.h"

// One write as a writer sees it: the model, where it goes, the options and the messages,
// under the names the writers' code uses, and the result it answers with.
class CWriteContext
{
public:
    CWriteContext(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                  Messages& messages);
    CWriteContext(const CWriteContext&) = delete;
    CWriteContext& operator=(const CWriteContext&) = delete;

    operator const C3dModel&() const { return m_model; }

    void ComputeRange() const { m_model.ComputeRange(); }
    bool ExtentIsFinite() const { return m_model.ExtentIsFinite(); }
    long PolygonCount() const { return m_model.PolygonCount(); }
    int VertexCount() const { return m_model.VertexCount(); }
    int GroupCount() const { return m_model.GroupCount(); }

    // Messages.
    void StatusMessage(const char* format, ...) MW_PRINTF(2, 3);
    void ErrorMessage(const char* format, ...) MW_PRINTF(2, 3);
    void InfoMessage(const char* format, ...) MW_PRINTF(2, 3);
    void BeginWait() { m_messages.BeginWait(); }
    void EndWait() { m_messages.EndWait(); }

    // Whether the write failed (`written` false, or an error was reported), and the first
    // error's text.
    WriteResult Result(bool written) const
    {
        return {m_report.Failed() || !written, m_report.FirstError()};
    }

    const C3dModel& m_model;
    const WriteTarget& m_target;
    const CPagedArray<C3dVertex>& m_vertices;
    const CPagedArray<C3dPoint>& m_vertexNormals;
    const CPagedPtrArray<C3dGroup>& m_groups;
    const double& m_minX;
    const double& m_maxX;
    const double& m_minY;
    const double& m_maxY;
    const double& m_minZ;
    const double& m_maxZ;
    const float m_smoothingAngle;
    const short m_normalsInOrder;
    Messages& m_messages;
    CFilePlace& m_place;
    std::string& m_errorReason;

    // The options, under the names the writers know them by.
    const WriteOptions& m_options;
    const short m_skyType;
    const short m_floorType;
    const float m_floorOffset;
    const short m_rawGroups;
    const short m_stlAscii;
    const short m_plyAscii;
    const short m_gltfEmbed;
    const short m_povLeftHanded;
    const CPovView* const m_povView;

private:
    CPassingMessages m_report; // the writer's reports
};

// One notice, where the model's exported groups carry vertex colours or textures, that a format
// keeping one palette colour per group (`format`: "OFF", "3MF") does not write them.
void NoteUnkeptAttributes(CWriteContext& write, const char* format);
