#pragma once

#include "model/C3dModel.h"

#include <string>

// Path of a file written by the shared mesh generator (for example "torus_large.obj"),
// generated once per build tree at the large size.
std::string BenchMesh(const std::string& fileName);

// The shared generator's torus of 2,000,000 triangles as OBJ ("torus_2m.obj"), made once.
std::string BenchMesh2M();

// A scratch file path in the benchmark's own directory.
std::string BenchScratch(const std::string& fileName);

// Messages whose status texts go nowhere; errors and notes go to standard error.
class CQuietMessages : public CStderrMessages
{
public:
    bool ShowsStatus() const override { return false; }
};

// A model whose status texts go nowhere.
class CQuietModel : public C3dModel
{
public:
    CQuietModel() { SetMessages(&m_messages); }

    CQuietMessages m_messages;
};
