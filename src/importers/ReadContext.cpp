/*
 * Binds one read to its model and its messages. Construction points the model's reports at
 * m_report, destruction points them back, and in between both the model and the reader report
 * through that one object. The message methods pass their variable arguments on to it, and Result
 * answers from what it has recorded, so a reader need not carry a failure flag of its own.
 */
#include "importers/ReadContext.h"

#include <cstdarg>

// Members are initialised in the order they are declared, not as listed here: m_report comes
// before m_modelMessages, so it exists by the time SetMessages is given its address.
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
    // The model outlives this object, so without this it would keep a pointer to the destroyed
    // m_report.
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
    va_list args;
    va_start(args, format);
    m_report.VStatusMessage(format, args);
    va_end(args);
}

void CReadContext::ErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_report.VErrorMessage(format, args);
    va_end(args);
}

void CReadContext::InfoMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_report.VInfoMessage(format, args);
    va_end(args);
}

bool CReadContext::ErrorAt(long line, const char* format, ...)
{
    m_place.line = line;
    va_list args;
    va_start(args, format);
    m_report.VErrorMessage(format, args);
    va_end(args);
    m_place.line = 0;
    return false;
}

void CReadContext::InfoAt(long line, const char* format, ...)
{
    m_place.line = line;
    va_list args;
    va_start(args, format);
    m_report.VInfoMessage(format, args);
    va_end(args);
    m_place.line = 0;
}

ReadResult CReadContext::Result() const
{
    return {m_report.Failed(), m_report.FirstError(), m_emptyReason};
}
