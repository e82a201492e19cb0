/*
 * Turns a DXF file, a run of code and value pairs, into polygons and groups of a model. CDxfRead
 * prepares the model, opens the file and hands it to CDxfReader, whose Read picks text or binary
 * pairs and walks the sections. ReadPair leaves the current pair in m_code and m_value, and the
 * section, entity and record loops share these two. While m_defining points to a block, polygons,
 * group changes and inserts are recorded as steps instead of drawn. An INSERT outside a definition
 * replays those steps through PlaceInsert and PlaceBlock, which call each other for nested blocks
 * and carry the combined placement down.
 */
#include "importers/DxfReader.h"

#include "importers/LineReader.h" // ToLong
#include "importers/ReadContext.h"
#include "importers/Readers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace dxf
{
namespace
{
bool IsAlnum(char c)
{
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The nearest named colour of each palette number; every other number gives red.
// Worked out once for all numbers, before first use, so readers on several threads share it.
short NearestOfPalette(int number)
{
    // The extra last slot, 256, holds the answer for numbers outside the palette, made by asking
    // PaletteColor for -1.
    static const std::array<short, 257> nearest = []
    {
        std::array<short, 257> table{};
        for (int slot = 0; slot < 257; ++slot)
        {
            const C3dColor c = PaletteColor(slot == 256 ? -1 : slot);
            table[slot] = NearestColorIndex(c.red, c.green, c.blue);
        }
        return table;
    }();
    // Numbers 0 to 255 index their own slot, while -1 or 300 both go to slot 256, so no short can
    // index past the table.
    return nearest[number >= 0 && number <= 255 ? number : 256];
}

// The arbitrary axis rule of the format: the x and y axes of the plane whose normal is n.
void PlaneAxes(const double n[3], double ax[3], double ay[3])
{
    // When n is close to the z axis, (0, 0, 1) x n would be almost zero and its direction
    // unreliable, so the y axis is crossed instead. For n = (0, 0, 1) this gives ax = (1, 0, 0)
    // and ay = (0, 1, 0); for n = (0, 0, -1) it gives ax = (-1, 0, 0) and the same ay.
    if (std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64)
        ax[0] = n[2], ax[1] = 0, ax[2] = -n[0]; // (0, 1, 0) x n
    else
        ax[0] = -n[1], ax[1] = n[0], ax[2] = 0; // (0, 0, 1) x n
    // The length can't be zero for a unit n: the first branch has n[2] near 1 or -1, the second
    // has an x or y part of at least 1/64. Callers must therefore normalise n first.
    const double lx = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (int i = 0; i < 3; ++i)
        ax[i] /= lx;
    // n x ax, in this order, makes the three axes right-handed.
    ay[0] = n[1] * ax[2] - n[2] * ax[1];
    ay[1] = n[2] * ax[0] - n[0] * ax[2];
    ay[2] = n[0] * ax[1] - n[1] * ax[0];
    const double ly = std::sqrt(ay[0] * ay[0] + ay[1] * ay[1] + ay[2] * ay[2]);
    for (int i = 0; i < 3; ++i)
        ay[i] /= ly;
}

// Compares without tolerance, so only corners repeated to the last bit count as one, and corners a
// hair apart still span a triangle. Zero and minus zero are equal; a NaN equals nothing.
bool ExactlyEqual(const C3dPoint& a, const C3dPoint& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

COcs::COcs(const C3dPoint& extrusion)
{
    double n[3] = {extrusion.x, extrusion.y, extrusion.z};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negated test so that a NaN length is caught along with zero.
    if (!(length > 0) || !std::isfinite(length))
        return; // no direction given: the drawing's own z
    for (double& k : n)
        k /= length;
    // A direction straight up, of whatever length, gives the drawing's own axes, so ToDrawing can
    // hand points back untouched. (0, 0, 5) ends here after scaling to (0, 0, 1), but (0, 0, -1)
    // goes on, because it mirrors x.
    if (n[0] == 0 && n[1] == 0 && n[2] > 0)
        return;
    m_drawing = false;
    for (int i = 0; i < 3; ++i)
        m_n[i] = n[i];
    PlaneAxes(m_n, m_ax, m_ay);
}

// Sums the point's coordinates along the three axes in double and narrows once at the end. With
// the extrusion (0, 0, -1) the point (2, 3, 4) becomes (-2, 3, -4).
C3dPoint COcs::ToDrawing(const C3dPoint& p) const
{
    if (m_drawing)
        return p;
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(m_ax[i] * p.x + m_ay[i] * p.y + m_n[i] * p.z);
    return {out[0], out[1], out[2]};
}

// Gives the signed angle the arc from a to b turns through, seen in x and y only. The bulge is the
// tangent of a quarter of that angle, so 1 gives 4 * atan(1) = pi, a half circle, and a negative
// bulge turns clockwise. Zero means a straight segment, and is also the answer for coinciding ends
// and for values that are not finite.
double ArcAngle(const C3dPoint& a, const C3dPoint& b, double bulge)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(bulge) || std::fabs(bulge) < 1e-9 || !(chord > 0) || !std::isfinite(chord))
        return 0;
    return 4 * std::atan(bulge); // within (-2 pi, 2 pi)
}

// Adds only the points between a and b, each at a's height; the two ends are left to the caller.
// The step is the largest angle in radians between neighbouring points and must be above zero.
void AppendArc(std::vector<C3dPoint>& to, const C3dPoint& a, const C3dPoint& b, double bulge,
               double step)
{
    const double angle = ArcAngle(a, b, bulge);
    if (angle == 0)
        return;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    // From chord = 2 * radius * sin(angle / 2). The ArcAngle test above has ruled out a zero
    // angle, and the angle stays short of a full turn, so the sine is not zero.
    const double radius = chord / (2 * std::fabs(std::sin(angle / 2)));
    // The centre lies off the chord's midpoint along its left normal (for a positive bulge and
    // less than half a turn), by this much.
    const double offset = (chord / 2) / std::tan(angle / 2);
    const double cx = (a.x + double(b.x)) / 2 - dy / chord * offset;
    const double cy = (a.y + double(b.y)) / 2 + dx / chord * offset;
    const double start = std::atan2(a.y - cy, a.x - cx);
    // Rounded up so that no segment turns through more than step. From (0, 0) to (2, 0) with bulge
    // 1 and step pi / 4 there are 4 segments, hence 3 added points around the centre (1, 0), the
    // middle one at (1, -1).
    const int segments = static_cast<int>(std::ceil(std::fabs(angle) / step));
    for (int k = 1; k < segments; ++k)
    {
        const double t = start + angle * k / segments;
        to.push_back({static_cast<float>(cx + radius * std::cos(t)),
                      static_cast<float>(cy + radius * std::sin(t)), a.z});
    }
}

// Axis 0 is x, 1 is y and any other number is z. Callers derive it from the group code: 10, 20, 30
// become 0, 1, 2 through code / 10 - 1.
void StoreAxis(C3dPoint& p, int axis, const std::string& value)
{
    const float v = ToFloat(value);
    if (axis == 0)
        p.x = v;
    else if (axis == 1)
        p.y = v;
    else
        p.z = v;
}

// Copies at most kTextSize - 1 characters, cutting longer text, and ends the copy with a null in
// each case. Bytes behind that null keep their old contents.
void CopyText(char (&to)[kTextSize], const char* from)
{
    std::size_t length = 0;
    while (length < kTextSize - 1 && from[length])
        ++length;
    std::memcpy(to, from, length);
    to[length] = '\0';
}

int ToInt(const char* text)
{
    // Only the low bits of an out-of-range number survive, as in the int conversion.
    return static_cast<int>(ToLong(text));
}

// Numbers beyond a short wrap rather than clamp: 65537 gives 1.
short ToShort(const char* text)
{
    return static_cast<short>(ToInt(text));
}

// Converted as a double and then narrowed: a direct float conversion can round a long
// decimal such as 1.0000000596046448 the other way.
float ToFloat(const char* text)
{
    return ToFloat(std::string(text));
}

// Tries the quickest parser first and the most lenient last. Each of the first two results counts
// only if that parser succeeds, and from_chars must also have used up the whole text.
float ToFloat(const std::string& value)
{
    const char* text = value.c_str();
    // from_chars refuses a leading plus, so one is stepped over. It stays when another sign
    // follows, since "+-5" would otherwise be read as -5, while strtod finds no number there and
    // gives 0.
    const char* begin = text[0] == '+' && text[1] != '+' && text[1] != '-' ? text + 1 : text;
    const char* end = text + value.size();
    double v;
    if (ParseShortDouble(begin, end, v))
        return static_cast<float>(v);
    const std::from_chars_result r = std::from_chars(begin, end, v);
    if (r.ec == std::errc() && r.ptr == end)
        return static_cast<float>(v);
    // Takes what from_chars left: leading blanks, trailing text as in "1.5abc", which gives 1.5,
    // and numbers out of range. Text without a number gives 0.
    return static_cast<float>(std::strtod(text, nullptr));
}

bool CDxfReader::NextLine()
{
    if (!m_lines->Next())
    {
        m_eof = true;
        return false;
    }
    // Counts down the lines to the next status message, one per 100 lines. ReadPair and
    // ReadTextPair lower the same counter by two when they take a whole pair at once.
    if (--m_untilStatus == 0)
    {
        m_untilStatus = 100;
        m_model.StatusMessage("Reading Line# %ld", m_lines->Number());
    }
    return true;
}

// The code line is read as "%d" reads it; a line that holds no number leaves the code as it
// was. The value is the whole next line, blanks and line end trimmed, empty when it is
// empty. A value without a line end ends the file: it is read, and the read stops there.
void CDxfReader::ReadPair()
{
    // A pair put back still stands in m_code and m_value, so clearing the flag is enough to
    // deliver it again.
    if (m_unread)
    {
        m_unread = false;
        return;
    }
    // At the end the last pair stays in place, so a loop that waits for a certain value must test
    // AtEnd() too or it would never stop.
    if (m_eof)
        return;
    if (!m_binary)
    {
        ReadTextPair();
        return;
    }
    if (!m_binary->Next(m_code, m_value))
    {
        m_eof = true;
        return;
    }
    // A binary pair counts as two lines. Adding 100 instead of setting it keeps the rhythm when
    // the count drops below zero: 1 becomes -1 and then 99.
    m_untilStatus -= 2;
    if (m_untilStatus <= 0)
    {
        m_untilStatus += 100;
        m_model.StatusMessage("Reading Line# %ld", m_binary->Lines());
    }
}

namespace
{
// A line's text without its line end, up to a null byte, as C text reads it.
const char* LineStop(const char* text, std::size_t length, bool& ended)
{
    const char* stop = text + length;
    ended = length > 0 && (stop[-1] == '\n' || stop[-1] == '\r');
    // A carriage return and line feed together are one line end, so "10\r\n" loses two characters
    // and "10\n" one.
    if (ended)
        stop -= stop[-1] == '\n' && length > 1 && stop[-2] == '\r' ? 2 : 1;
    if (const void* null = std::memchr(text, '\0', static_cast<std::size_t>(stop - text)))
        stop = static_cast<const char*>(null);
    return stop;
}
} // namespace

void CDxfReader::ReadTextPair()
{
    long fast;
    const char* value;
    const char* valueEnd;
    // The quick way takes both lines of a pair in one step; when it declines, the lines are read
    // one by one below.
    if (m_lines->NextPair(fast, value, valueEnd))
    {
        m_code = static_cast<short>(fast);
        m_value.assign(value, valueEnd);
        if (m_untilStatus > 2) // neither of the two lines is due a status line
        {
            m_untilStatus -= 2;
            return;
        }
        // Replays the countdown line by line so that the message names the exact line. With the
        // counter at 1 the code line is reported and the counter ends at 99; with 2 it is the
        // value line.
        for (long line = m_lines->Number() - 1; line <= m_lines->Number(); ++line)
            if (--m_untilStatus == 0)
            {
                m_untilStatus = 100;
                m_model.StatusMessage("Reading Line# %ld", line);
            }
        return;
    }
    if (!NextLine())
        return;
    // "%d": blanks, a sign, digits, saturating as strtol does; the low 16 bits are kept.
    bool ended;
    const char* p = m_lines->Text();
    const char* const stop = LineStop(p, m_lines->Length(), ended);
    while (p < stop && IsBlank(*p))
        ++p;
    const bool negative = p < stop && *p == '-';
    if (p < stop && (*p == '+' || *p == '-'))
        ++p;
    if (p < stop && IsDecimalDigit(*p))
    {
        unsigned long long magnitude = 0;
        const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
        for (; p < stop && IsDecimalDigit(*p); ++p)
            magnitude = std::min(magnitude * 10 + static_cast<unsigned>(*p - '0'), limit);
        long number;
        if (negative)
            number = magnitude > static_cast<unsigned long long>(LONG_MAX)
                         ? LONG_MIN
                         : -static_cast<long>(magnitude);
        else
            number =
                static_cast<long>(std::min(magnitude, static_cast<unsigned long long>(LONG_MAX)));
        m_code = static_cast<short>(static_cast<int>(number));
    }
    if (!NextLine())
        return;
    const char* begin = m_lines->Text();
    const char* end = LineStop(begin, m_lines->Length(), ended);
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    m_value.assign(begin, end);
    if (!ended)
        m_eof = true;
}

// Chooses the group for a layer and colour, cleaning the layer name in the caller's buffer as it
// goes. With a colour named Red, layer "WALL-1" gives the group "WALL_1_Red" and layer "12" gives
// "Layer12_Red".
void CDxfReader::SelectDxfGroup(short colourNumber, char* layer)
{
    const short c = NearestOfPalette(colourNumber);
    if (!*layer)
    {
        m_model.SetGroup(nullptr, c, 0);
        return;
    }
    bool digits = true;
    for (char* p = layer; *p; ++p)
    {
        if (!IsAlnum(*p))
            *p = '_';
        digits = digits && IsDecimalDigit(*p);
    }
    // The two layers used last are remembered, so entities that alternate between them skip
    // building and looking up the name. The comparison comes after the cleaning, because cleaned
    // names are what is stored. Inside a block definition it is skipped, since the change of group
    // must be recorded as a step.
    if (!m_defining)
        for (const NamedGroup& named : m_named)
            if (named.group && c == named.colour && std::strcmp(layer, named.layer) == 0)
            {
                m_model.m_currentGroup = named.group;
                return;
            }
    char name[kTextSize];
    std::snprintf(name, sizeof name, digits ? "Layer%s_%s" : "%s_%s", layer, ColorTable[c].name);
    UseGroup(name, c);
    // UseGroup leaves m_lastName equal to name only if the model's group really bears it, so a
    // group under another name is not remembered for this layer.
    if (!m_defining && m_lastGroup && m_lastName == name)
    {
        m_named[1] = m_named[0];
        std::memcpy(m_named[0].layer, layer, std::strlen(layer) + 1);
        m_named[0].colour = c;
        m_named[0].group = m_lastGroup;
    }
}

// Makes a named group current in the model or, inside a block definition, notes the change for
// PlaceBlock to repeat.
void CDxfReader::UseGroup(const std::string& name, short colour)
{
    if (m_defining)
    {
        std::vector<CDxfBlockDefinition::Group>& groups = m_defining->groups;
        // Only the newest entry is compared: A, A, B, A makes three entries, A, B, A. The step is
        // added regardless, and refers to the entry by index because the vector may move as it
        // grows.
        if (groups.empty() || groups.back().name != name || groups.back().colour != colour)
            groups.push_back({name, colour});
        m_defining->steps.push_back(
            {CDxfBlockDefinition::Kind::Group, static_cast<int>(groups.size()) - 1, {}});
        return;
    }
    if (name.empty())
    {
        m_model.SetGroup(nullptr, colour, 0);
        return;
    }
    if (m_lastGroup && name == m_lastName)
    {
        m_model.m_currentGroup = m_lastGroup; // what SetGroup would find first
        return;
    }
    C3dGroup* group = m_model.SetGroup(name.c_str(), colour, 0);
    // The group is kept for the shortcut above only when it carries the name asked for; otherwise
    // the earlier memory stands.
    if (group && group->m_name == name)
    {
        m_lastName = name;
        m_lastGroup = group; // SelectDxfGroup tells the layer
    }
}

void CDxfReader::AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3)
{
    // Recorded corners stay in block coordinates; the placement is applied at each replay, so one
    // definition can serve many inserts.
    if (m_defining)
        m_defining->steps.push_back({CDxfBlockDefinition::Kind::Triangle, 0, {p1, p2, p3, {}}});
    else
        m_model.AddTriangle(p1, p2, p3);
}

void CDxfReader::AddQuad(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3,
                         const C3dPoint& p4)
{
    if (m_defining)
        m_defining->steps.push_back({CDxfBlockDefinition::Kind::Quad, 0, {p1, p2, p3, p4}});
    else
        m_model.AddQuad(p1, p2, p3, p4);
}

// Only the terms that are there are summed, so that a block placed as drawn keeps its
// coordinates to the sign of a zero.
C3dPoint CDxfPlacement::Apply(const C3dPoint& p) const
{
    const double in[3] = {p.x, p.y, p.z};
    float out[3];
    for (int i = 0; i < 3; ++i)
    {
        double r = 0;
        bool any = false;
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != 0)
            {
                // The first term is assigned, not added to 0, because 0 + -0.0 would give plain 0
                // and lose the sign.
                r = any ? r + m[i][j] * in[j] : m[i][j] * in[j];
                any = true;
            }
        if (t[i] != 0)
            r += t[i];
        out[i] = static_cast<float>(r);
    }
    return {out[0], out[1], out[2]};
}

// Combines two placements into one that applies this one first and outer second. If this one
// scales by 2 and outer shifts x by 5, then x = 3 becomes 2 * 3 + 5 = 11.
CDxfPlacement CDxfPlacement::Then(const CDxfPlacement& outer) const
{
    CDxfPlacement both;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            both.m[i][j] =
                outer.m[i][0] * m[0][j] + outer.m[i][1] * m[1][j] + outer.m[i][2] * m[2][j];
        both.t[i] = outer.m[i][0] * t[0] + outer.m[i][1] * t[1] + outer.m[i][2] * t[2] + outer.t[i];
    }
    return both;
}

// Counts one polygon or block copy against the limit and tells whether it may be drawn.
bool CDxfReader::MayPlace()
{
    if (m_placed < kPlacements)
    {
        ++m_placed;
        return true;
    }
    if (m_placed == kPlacements)
    {
        // One step past the limit marks the message as given, so it appears once. It also makes
        // m_placed > kPlacements true, the test by which PlaceBlock and PlaceInsert break off
        // their loops.
        ++m_placed;
        m_model.ErrorMessage("Block references place more than %ld polygons and copies: the "
                             "rest are left out",
                             kPlacements);
    }
    return false;
}

// Replays a block's steps in recorded order, which matters because a Group step governs the
// polygons after it.
void CDxfReader::PlaceBlock(const CDxfBlockDefinition& block, const CDxfPlacement& placement,
                            int depth)
{
    if (!MayPlace()) // each copy counts, so that copies of empty blocks end too
        return;
    for (const CDxfBlockDefinition::Step& step : block.steps)
    {
        if (m_placed > kPlacements)
            return;
        const C3dPoint* p = step.p;
        switch (step.kind)
        {
        case CDxfBlockDefinition::Kind::Group:
        {
            const CDxfBlockDefinition::Group& g = block.groups[std::size_t(step.index)];
            UseGroup(g.name, g.colour);
            break;
        }
        case CDxfBlockDefinition::Kind::Triangle:
            if (MayPlace())
                m_model.AddTriangle(placement.Apply(p[0]), placement.Apply(p[1]),
                                    placement.Apply(p[2]));
            break;
        case CDxfBlockDefinition::Kind::Quad:
            if (MayPlace())
                m_model.AddQuad(placement.Apply(p[0]), placement.Apply(p[1]), placement.Apply(p[2]),
                                placement.Apply(p[3]));
            break;
        case CDxfBlockDefinition::Kind::Insert:
            // The depth is passed on unchanged; PlaceInsert raises it for the block it opens.
            PlaceInsert(block.inserts[std::size_t(step.index)], placement, depth);
            break;
        }
    }
}

// The block's base point goes to the insertion point, scaled, turned about z and then laid
// into the plane of the extrusion direction; arrays repeat it along the turned axes.
void CDxfReader::PlaceInsert(const DxfInsert& insert, const CDxfPlacement& outer, int depth)
{
    const auto found = m_blocks.find(insert.blockName);
    if (found == m_blocks.end())
        return; // a block the file does not define draws nothing
    // This limit also ends a block that contains itself, directly or through others. The flag
    // keeps the message to one per reader.
    if (depth >= kInsertDepth)
    {
        if (!m_tooDeepReported)
            m_model.ErrorMessage("Block %s: references nested more than %d deep are left out",
                                 insert.blockName, kInsertDepth);
        m_tooDeepReported = true;
        return;
    }
    const CDxfBlockDefinition& block = found->second;
    const double angle = static_cast<double>(insert.rotation) * (std::numbers::pi / 180);
    const double c = std::cos(angle), s = std::sin(angle);
    double n[3] = {insert.extrusion.x, insert.extrusion.y, insert.extrusion.z};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0 && std::isfinite(length))
        for (double& k : n)
            k /= length;
    else
        n[0] = n[1] = 0, n[2] = 1; // no direction given: the drawing's own z
    double ax[3], ay[3];
    PlaneAxes(n, ax, ay);
    const double scale[3] = {insert.scale.x, insert.scale.y, insert.scale.z};
    // In the insert's plane: turned and scaled block coordinates.
    const double turn[3][3] = {
        {c * scale[0], -s * scale[1], 0}, {s * scale[0], c * scale[1], 0}, {0, 0, scale[2]}};
    const double base[3] = {block.base.x, block.base.y, block.base.z};
    // A count of zero or less still draws one copy.
    const int rows = std::max<int>(1, insert.rows), columns = std::max<int>(1, insert.columns);
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const double dx = column * double(insert.columnSpacing);
            const double dy = row * double(insert.rowSpacing);
            // Array spacing is turned with the insert but not scaled: at 90 degrees and a column
            // spacing of 10, column 1 sits 10 further along y.
            const double at[3] = {insert.insertion.x + c * dx - s * dy,
                                  insert.insertion.y + s * dx + c * dy, insert.insertion.z};
            CDxfPlacement plane; // plane coordinates into the drawing
            for (int i = 0; i < 3; ++i)
            {
                plane.m[i][0] = ax[i];
                plane.m[i][1] = ay[i];
                plane.m[i][2] = n[i];
            }
            CDxfPlacement local;
            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                    local.m[i][j] = turn[i][j];
                // Subtracting the turned and scaled base makes the base point land exactly on at.
                // With base x 1, scale 2 and insertion x 5 the shift is 3, and 2 * 1 + 3 = 5.
                local.t[i] =
                    at[i] - (turn[i][0] * base[0] + turn[i][1] * base[1] + turn[i][2] * base[2]);
            }
            // The order is fixed: block to insert plane, plane to the coordinates around the
            // insert, then the enclosing block's placement. The insertion point is thus itself
            // read in plane coordinates.
            PlaceBlock(block, local.Then(plane).Then(outer), depth + 1);
            // Without this a large array would go on looping through copies that are no longer
            // drawn.
            if (m_placed > kPlacements)
                return;
        }
    }
}

// Splits a face along the diagonal from p1 to p3 and leaves out a half that has two equal corners.
// A three-cornered face given with its third corner repeated as the fourth yields just the first
// triangle.
void CDxfReader::AddFaceTriangles(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3,
                                  const C3dPoint& p4)
{
    if (!ExactlyEqual(p1, p2) && !ExactlyEqual(p2, p3) && !ExactlyEqual(p3, p1))
        AddTriangle(p1, p2, p3);
    if (!ExactlyEqual(p1, p3) && !ExactlyEqual(p3, p4) && !ExactlyEqual(p4, p1))
        AddTriangle(p1, p3, p4);
}

void CDxfReader::ReadInsert()
{
    // The record is a member used for one INSERT after another, so values a file may leave out go
    // back to their defaults first.
    DxfInsert& r = m_insert;
    r.attributesFollow = 0;
    r.scale = {1.0f, 1.0f, 1.0f};
    r.rotation = 0.0f;
    r.columns = r.rows = 1;
    r.columnSpacing = r.rowSpacing = 0.0f;
    r.extrusion = {0.0f, 0.0f, 1.0f};
    ReadRecord(r,
               [&](int code, const std::string& value)
               {
                   switch (code)
                   {
                   case 66:
                       r.attributesFollow = ToShort(value);
                       break;
                   case 2:
                       CopyText(r.blockName, value);
                       break;
                   case 10:
                   case 20:
                   case 30:
                       StoreAxis(r.insertion, code / 10 - 1, value);
                       break;
                   case 41:
                   case 42:
                   case 43:
                       StoreAxis(r.scale, code - 41, value);
                       break;
                   case 50:
                       r.rotation = ToFloat(value);
                       break;
                   case 70:
                       r.columns = ToShort(value);
                       break;
                   case 71:
                       r.rows = ToShort(value);
                       break;
                   case 44:
                       r.columnSpacing = ToFloat(value);
                       break;
                   case 45:
                       r.rowSpacing = ToFloat(value);
                       break;
                   case 210:
                   case 220:
                   case 230:
                       // 210, 220 and 230 become axes 0, 1 and 2.
                       StoreAxis(r.extrusion, code / 10 - 21, value);
                       break;
                   default:
                       break;
                   }
               });
    // The attribute entities that follow are passed over up to SEQEND; nothing in them is drawn.
    if (r.attributesFollow == 1)
    {
        do
            ReadPair();
        while (!Is("SEQEND") && !AtEnd());
        // SEQEND's own pairs: a layer, and since R13 handles and class markers.
        do
            ReadPair();
        while (m_code != 0 && !AtEnd());
    }
    // The pair with code 0 opens the next entity. ReadEntities begins each round with ReadPair, so
    // without putting it back that entity would be missed.
    if (m_code == 0)
        UnreadPair();
    if (m_model.m_dxfBlocksInPlace)
        return; // blocks were drawn where they were defined
    // The insert is stored by its block's name and looked up only when placed, so a block may
    // refer to one defined later in the file.
    if (m_defining)
    {
        // The index is taken before the record is added, so it is the position the record is about
        // to get; the two push_back calls must keep this order.
        m_defining->steps.push_back(
            {CDxfBlockDefinition::Kind::Insert, static_cast<int>(m_defining->inserts.size()), {}});
        m_defining->inserts.push_back(r);
        return;
    }
    // The entities after the INSERT stay in the group its own layer chose.
    C3dGroup* const group = m_model.m_currentGroup;
    PlaceInsert(r, CDxfPlacement(), 0);
    m_model.m_currentGroup = group;
    // Placing may have switched groups many times, so the remembered ones are dropped and the next
    // named group is looked up in the model again.
    m_lastGroup = nullptr;
    m_named[0] = m_named[1] = NamedGroup();
}

// Handles entities until a pair's value matches the terminator or the input ends. Entities without
// a branch here are passed over pair by pair, as none of their values match.
void CDxfReader::ReadEntities(std::string_view terminator)
{
    bool done = false;
    do
    {
        ReadPair();
        if (Is(terminator))
        {
            done = true;
        }
        else if (Is("CIRCLE"))
        {
            DxfCircle& r = m_circle;
            r.colour = -1;
            r.thickness = 0.0f;
            r.extrusion = {0.0f, 0.0f, 1.0f};
            ReadRecord(r,
                       [&](int code, const std::string& value)
                       {
                           switch (code)
                           {
                           case 10:
                           case 20:
                           case 30:
                               StoreAxis(r.centre, code / 10 - 1, value);
                               break;
                           case 40:
                               r.radius = ToFloat(value);
                               break;
                           case 39:
                               r.thickness = ToFloat(value);
                               break;
                           case 210:
                           case 220:
                           case 230:
                               StoreAxis(r.extrusion, code / 10 - 21, value);
                               break;
                           default:
                               break;
                           }
                       });
        }
        else if (Is("3DFACE"))
        {
            DxfFace& r = m_face;
            r.colour = -1;
            ReadRecord(r,
                       [&](int code, const std::string& value)
                       {
                           // 10..13 are the x of corners 1..4, 20..23 the y, 30..33 the z.
                           const int axis = code / 10 - 1;
                           const int corner = code % 10;
                           // Admits codes 10 to 39 whose last digit names one of four corners.
                           // Code 31 gives axis 2 and corner 1, the z of the second corner.
                           if (code >= 10 && code < 40 && corner < 4)
                               StoreAxis(r.corner[corner], axis, value);
                       });
            AddFaceTriangles(r.corner[0], r.corner[1], r.corner[2], r.corner[3]);
        }
        else if (Is("POLYLINE"))
        {
            ReadPolyline();
        }
        else if (Is("INSERT"))
        {
            ReadInsert();
        }
        else if (m_code == 0 && Is("LWPOLYLINE")) // names of R13 and later: only as entities
        {
            ReadLwPolyline();
        }
        else if (m_code == 0 && Is("MESH"))
        {
            ReadMesh();
        }
    } while (!done && !AtEnd());
}

// Reads the whole file through one CLineReader; closing the file remains the caller's task.
void CDxfReader::Read(std::FILE* file)
{
    m_lines = std::make_unique<CLineReader>(file, &m_model.m_place);
    const char* head = nullptr;
    // Peek leaves the bytes in place, so a text file still starts at its first line. Only a binary
    // file has the sentinel skipped, and from then on ReadPair takes its pairs from m_binary,
    // which draws on the same m_lines.
    if (m_lines->Peek(head, CDxfBinaryPairs::kSentinelSize) == CDxfBinaryPairs::kSentinelSize &&
        std::memcmp(head, CDxfBinaryPairs::kSentinel, CDxfBinaryPairs::kSentinelSize) == 0)
    {
        m_lines->Skip(CDxfBinaryPairs::kSentinelSize);
        m_binary = std::make_unique<CDxfBinaryPairs>(*m_lines);
    }
    ReadPair();
    while (!Is("EOF") && !AtEnd())
    {
        // Must be noted before the next ReadPair replaces SECTION with the section's name.
        const bool section = Is("SECTION");
        ReadPair(); // the section name
        if (Is("HEADER"))
            while (!Is("ENDSEC") && !AtEnd())
                ReadPair();
        else if (Is("TABLES"))
            do
                ReadPair();
            while (!Is("ENDSEC") && !AtEnd());
        else if (Is("BLOCKS"))
            ReadBlocksSection();
        else if (Is("ENTITIES"))
            ReadEntities("ENDSEC");
        else if (section) // CLASSES, OBJECTS, THUMBNAILIMAGE and others: passed over whole
            while (!Is("ENDSEC") && !AtEnd())
                ReadPair();
        // Steps from the section's ENDSEC to the pair after it, normally the next SECTION or EOF.
        ReadPair();
    }
    // A cut file often loses its ENTITIES, which place the blocks: say why nothing came of it.
    if (!Is("EOF") && m_model.m_emptyReason.empty())
        m_model.m_emptyReason = "the file ends before its EOF";
}
} // namespace dxf

namespace
{
// The reader's view of one read.
struct CDxfRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadDxf(const char* path);
};
} // namespace

// Returns 1 whether or not the file could be opened; the outcome is fetched through Result().
// FinishRead runs on each path to close what BeginWait began.
int CDxfRead::ReadDxf(const char* path)
{
    BeginWait();
    Clear(true);
    // After the clearing there may be no current group, so a red one is set up for polygons that
    // come before any layer chooses theirs.
    if (!m_currentGroup)
        SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    StatusMessage("Reading DXF File...");
    if (std::FILE* file = path ? std::fopen(path, "r") : nullptr)
    {
        // The reader holds its records and a 64 KiB line buffer: keep it off the stack.
        auto* reader = new (std::nothrow) dxf::CDxfReader(*this);
        if (reader)
            reader->Read(file);
        else
            ErrorMessage("Out of Memory");
        // The reader goes before the file is closed, because its line reader works on that file.
        delete reader;
        std::fclose(file);
    }
    FinishRead();
    return 1;
}

// Ties one read to the given model, options and messages; the CDxfRead lives just for this call,
// so its result is taken before it ends.
ReadResult ReadDxf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CDxfRead read(model, options, messages);
    read.ReadDxf(input.path);
    return read.Result();
}
