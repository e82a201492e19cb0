#include "importers/ReadContext.h"

#include <cstdarg>

CReadContext::CReadContext(C3dModel& model, const ReadOptions& options, Messages& messages)
    : m_model(model), m_vertices(model.m_vertices), m_vertexNormals(model.m_vertexNormals),
      m_groups(model.m_groups), m_currentGroup(model.m_currentGroup),
      m_outOfMemory(model.m_outOfMemory), m_place(messages.m_place),
      m_errorReason(messages.m_errorReason), m_options(options),
      m_extrude2dPolylines(options.extrude2dPolylines), m_extrusionAmount(options.extrusionAmount),
      m_dxfBlocksInPlace(options.dxfBlocksInPlace), m_nffSolidSegments(options.nffSolidSegments),
      m_objMaterials(options.objMaterials), m_partialRead(options.partialRead), m_report(messages),
      m_modelMessages(model.SetMessages(&m_report))
{
    model.m_partialRead = options.partialRead;
}

CReadContext::~CReadContext()
{
    m_model.SetMessages(m_modelMessages);
}

void CReadContext::FinishRead()
{
    m_place.line = 0;
    m_model.m_normalsWanted = m_options.normalsWanted;
    m_model.FinishRead();
}

void CReadContext::StatusMessage(const char* format, ...)
{
    if (!m_report.ShowsStatus())
        return;
    char text[Messages::kMessageSize];
    va_list args;
    va_start(args, format);
    Messages::FormatMessage(text, format, args);
    va_end(args);
    m_report.Status(text);
}

void CReadContext::ErrorMessage(const char* format, ...)
{
    char text[Messages::kMessageSize];
    va_list args;
    va_start(args, format);
    Messages::FormatMessage(text, format, args);
    va_end(args);
    m_report.Error(text);
}

void CReadContext::InfoMessage(const char* format, ...)
{
    char text[Messages::kMessageSize];
    va_list args;
    va_start(args, format);
    Messages::FormatMessage(text, format, args);
    va_end(args);
    m_report.Info(text);
}

ReadResult CReadContext::Result() const
{
    return {m_report.m_failed, m_report.m_why, m_emptyReason};
}

void CReadContext::CReport::Error(const char* text)
{
    if (!m_failed)
        m_why = text;
    m_failed = true;
    m_to.Error(text);
}
