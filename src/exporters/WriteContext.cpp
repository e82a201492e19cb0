/*
 * Sets up what a writer works with during one write and turns its printf-style reports into calls
 * on m_report, whose state later decides Result. The context refers to the model, target, options
 * and messages rather than owning them, so all four must outlive it.
 */
#include "exporters/WriteContext.h"

#include <cstdarg>
#include <string>

// The arrays and the range limits are bound by reference, so a range recomputed later shows
// through m_minX and the rest, while the smoothing angle and the option flags are copies fixed
// here.
CWriteContext::CWriteContext(const C3dModel& model, const WriteTarget& target,
                             const WriteOptions& options, Messages& messages)
    : m_model(model), m_target(target), m_vertices(model.m_vertices),
      m_vertexNormals(model.m_vertexNormals), m_groups(model.m_groups), m_minX(model.m_minX),
      m_maxX(model.m_maxX), m_minY(model.m_minY), m_maxY(model.m_maxY), m_minZ(model.m_minZ),
      m_maxZ(model.m_maxZ), m_smoothingAngle(model.m_smoothingAngle),
      m_normalsInOrder(model.m_normalsInOrder), m_messages(messages), m_place(messages.m_place),
      m_errorReason(messages.m_errorReason), m_options(options), m_skyType(options.skyType),
      m_floorType(options.floorType), m_floorOffset(options.floorOffset),
      m_rawGroups(options.rawGroups), m_stlAscii(options.stlAscii), m_plyAscii(options.plyAscii),
      m_gltfEmbed(options.gltfEmbed), m_povLeftHanded(options.povLeftHanded),
      m_povView(options.povView), m_report(messages)
{
}

// Variable arguments cannot be passed on as such, so each of these methods hands a va_list to the
// matching V function.
void CWriteContext::StatusMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_report.VStatusMessage(format, args);
    va_end(args);
}

// One report here makes Result answer failure, even for a writer that says it wrote the file.
void CWriteContext::ErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_report.VErrorMessage(format, args);
    va_end(args);
}

void CWriteContext::InfoMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_report.VInfoMessage(format, args);
    va_end(args);
}

void NoteUnkeptAttributes(CWriteContext& write, const char* format)
{
    const C3dModel& model = write;
    bool colors = false, textures = false;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        // Colours or textures on a group that is not exported raise no notice.
        if (!group || !group->m_active || group->m_polygons.GetSize() == 0)
            continue;
        colors = colors || group->Has(CCornerData::color);
        // The sign is tested before the cast, since -1 as a size_t would be a huge index; a
        // material outside the table counts as untextured.
        const int m = group->m_material;
        textures =
            textures || (m >= 0 && static_cast<std::size_t>(m) < model.m_materials.size() &&
                         !model.m_materials[static_cast<std::size_t>(m)].baseColorTexture.Empty());
    }
    if (!colors && !textures)
        return;
    // Colours in one group and a texture in another still give a single notice, naming both.
    const std::string what = colors && textures ? "vertex colours and textures"
                             : colors           ? "vertex colours"
                                                : "textures";
    write.InfoMessage("%s keeps one palette colour per group: the model's %s are not written",
                      format, what.c_str());
}
