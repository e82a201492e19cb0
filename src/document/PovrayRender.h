#pragma once

#include "model/FormatIo.h"

#include <string>
#include <vector>

class C3dModel;
class CMeshwrightDoc;
class Messages;
struct CPovView;

// A folder of our own (mode 0700) for one render's scene and picture, removed with all in it.
class CRenderFolder
{
public:
    CRenderFolder(); // under $TMPDIR, else /tmp; Path() is empty when it could not be made
    ~CRenderFolder();
    CRenderFolder(const CRenderFolder&) = delete;
    CRenderFolder& operator=(const CRenderFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Scene() const { return m_path + "/scene.pov"; }
    std::string Picture() const { return m_path + "/scene.png"; }
    void Remove();

private:
    std::string m_path;
};

// Writes the scene Save As writes for a .pov name, without changing the document's name or its
// modified mark; false when it could not be written, which is reported.
// With a view, the camera sees the model as that view does.
bool WriteRenderScene(CMeshwrightDoc& doc, const std::string& scenePath,
                      const CPovView* view = nullptr);
// The same for a model with its write options (their scale the one written).
bool WriteRenderScene(C3dModel& model, WriteOptions options, Messages& messages,
                      const std::string& scenePath, const CPovView* view = nullptr);

// The arguments after the program's name: POV-Ray 2.2 language, no display window,
// anti-aliased, a PNG of this size.
std::vector<std::string> PovrayArguments(const std::string& scene, const std::string& picture,
                                         int width, int height);

// Reads "Rendered N of M pixels" out of one piece of POV-Ray's output (its progress is pieces
// ended by carriage returns); false when the piece is something else.
bool ParseRenderedLine(const std::string& piece, long& rendered, long& total);

// The Debian packages that bring POV-Ray and its include files.
constexpr const char* kPovrayPackages = "povray, povray-includes";
