/*
 * Turns plain model tables into the bytes of three alias-model formats, and optionally lists where
 * the interesting numbers ended up. Small factories make minimal one-triangle models that a test
 * can extend before handing them to the matching Build function. BuildMdl streams its file front
 * to back and takes positions from the bytes written so far. BuildMd2 and BuildMd3 must know
 * section sizes before the header, so they prepare sections or offsets first and join them at the
 * end. Counts mostly come from table sizes, and indexes are written unchecked, so an inconsistent
 * table gives an inconsistent file.
 */
#include "kit/alias.h"

#include <algorithm>

namespace kit {

namespace {

// A null list means the caller wants no fields, so the Build functions can call this
// unconditionally. The position counts from the start of the file; width is the value's size in
// bytes, 4 unless the caller says 2 or 1.
void Note(FileFields* fields, const std::string& name, size_t at, int width = 4)
{
    if (fields)
        fields->push_back({name, at, width});
}

// Exactly four bytes with the normal last. The frame size in BuildMd2 and the "+ 3" and "+ 43"
// normal positions depend on this size and order.
void PutVertex(Bytes& out, const MdlVertex& v)
{
    PutU8(out, v.x);
    PutU8(out, v.y);
    PutU8(out, v.z);
    PutU8(out, v.normal);
}

// The box of a set of poses, as two packed corners.
void PutBox(Bytes& out, const std::vector<MdlPose>& poses)
{
    // Starts inside out so that the first vertex sets both corners. With no vertices at all the
    // box stays inverted, 255 down to 0.
    MdlVertex min{255, 255, 255, 0}, max{0, 0, 0, 0};
    for (const MdlPose& pose : poses)
        for (const MdlVertex& v : pose.verts) {
            min.x = std::min(min.x, v.x);
            min.y = std::min(min.y, v.y);
            min.z = std::min(min.z, v.z);
            max.x = std::max(max.x, v.x);
            max.y = std::max(max.y, v.y);
            max.z = std::max(max.z, v.z);
        }
    PutVertex(out, min);
    PutVertex(out, max);
}

// A given list is returned whole even if its length is not count, and the caller then writes that
// many floats. Only an empty list is filled in: count 3 gives 0.1, 0.2, 0.3.
std::vector<float> Intervals(const std::vector<float>& given, size_t count)
{
    if (!given.empty())
        return given;
    std::vector<float> out;
    for (size_t i = 0; i < count; i++)
        out.push_back(0.1f * static_cast<float>(i + 1));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// First generation
// ---------------------------------------------------------------------------------------

MdlFrame MdlSingle(const std::string& name, const std::vector<MdlVertex>& verts)
{
    MdlFrame frame;
    // The group flag stays false, so BuildMdl writes this frame as type 0 with no group box and no
    // intervals.
    frame.poses.push_back({name, verts});
    return frame;
}

MdlFrame MdlGroup(const std::vector<MdlPose>& poses, const std::vector<float>& intervals)
{
    MdlFrame frame;
    frame.poses = poses;
    frame.intervals = intervals;
    // This flag, not the number of poses, selects the group layout; a group of one pose is still
    // written as a group.
    frame.group = true;
    return frame;
}

MdlSkin MdlFlatSkin(int width, int height, uint8_t index)
{
    MdlSkin skin;
    // The skin does not remember its dimensions. They have to match the model's skinwidth and
    // skinheight, which BuildMdl writes without comparing them to the image size.
    skin.images.push_back(Bytes(static_cast<size_t>(width) * static_cast<size_t>(height), index));
    return skin;
}

Mdl OneTriangleMdl()
{
    Mdl mdl;
    // 8 x 8 matches the default skinwidth and skinheight of Mdl, so the 64 bytes fit the header.
    mdl.skins.push_back(MdlFlatSkin(8, 8, 1));
    // Each entry is onseam, s, t: the corners (0, 0), (7, 0) and (0, 7), where 7 is the last texel
    // of an 8-wide skin. Having three entries also sets the header's vertex count to match the
    // three vertices of the pose.
    mdl.texverts = {{0, 0, 0}, {0, 7, 0}, {0, 0, 7}};
    mdl.triangles = {MdlTriangle{}};
    mdl.frames.push_back(MdlSingle("base", {{0, 0, 0, 0}, {255, 0, 0, 1}, {0, 255, 0, 2}}));
    return mdl;
}

Bytes BuildMdl(const Mdl& mdl, FileFields* fields)
{
    Bytes out;
    // Tag 4, version 4, scale 12, origin 12, radius 4 and eye 12 bytes add up to 48, which is
    // where kMdlNumSkinsAt expects the skin count. Inserting or moving a field here means changing
    // those constants too.
    PutName(out, "VYPO", 4);
    PutI32(out, 6);
    for (float v : mdl.scale)
        PutF32(out, v);
    for (float v : mdl.origin)
        PutF32(out, v);
    PutF32(out, mdl.radius);
    for (float v : mdl.eye)
        PutF32(out, v);
    PutI32(out, static_cast<int32_t>(mdl.skins.size()));
    PutI32(out, mdl.skinwidth);
    PutI32(out, mdl.skinheight);
    // The header's vertex count comes from the texture vertices alone. A pose with another number
    // of vertices is still written in full and shifts whatever follows it.
    PutI32(out, static_cast<int32_t>(mdl.texverts.size()));
    PutI32(out, static_cast<int32_t>(mdl.triangles.size()));
    PutI32(out, static_cast<int32_t>(mdl.frames.size()));
    PutI32(out, mdl.sync_type);
    PutI32(out, mdl.flags);
    PutF32(out, mdl.size);
    Note(fields, "skins", kMdlNumSkinsAt);
    Note(fields, "skin width", kMdlSkinWidthAt);
    Note(fields, "skin height", kMdlSkinHeightAt);
    Note(fields, "vertices", kMdlNumVertsAt);
    Note(fields, "triangles", kMdlNumTrisAt);
    Note(fields, "frames", kMdlNumFramesAt);

    // Only the first group's image count is noted, whichever skin that is.
    bool group_noted = false;
    for (size_t i = 0; i < mdl.skins.size(); i++) {
        const MdlSkin& skin = mdl.skins[i];
        if (i == 0)
            Note(fields, "skin 0 type", out.size());
        // An explicit type replaces just this word; the layout below still follows skin.group. A
        // skin with type 7 and no group writes 7 followed by its bare image.
        PutI32(out, skin.type >= 0 ? skin.type : skin.group ? 1 : 0);
        if (skin.group) {
            if (!group_noted)
                Note(fields, "skin " + std::to_string(i) + " images", out.size());
            group_noted = true;
            PutI32(out, static_cast<int32_t>(skin.images.size()));
            for (float f : Intervals(skin.intervals, skin.images.size()))
                PutF32(out, f);
        }
        for (const Bytes& image : skin.images)
            PutBytes(out, image.data(), image.size());
    }

    for (const MdlTexVertex& tv : mdl.texverts) {
        PutI32(out, tv.onseam);
        PutI32(out, tv.s);
        PutI32(out, tv.t);
    }
    for (size_t i = 0; i < mdl.triangles.size(); i++) {
        const MdlTriangle& tri = mdl.triangles[i];
        PutI32(out, tri.faces_front);
        for (int j = 0; j < 3; j++) {
            // Only the first triangle's three indexes are noted, one entry for each corner.
            if (i == 0)
                Note(fields, "triangle 0 vertex " + std::to_string(j), out.size());
            PutI32(out, tri.v[static_cast<size_t>(j)]);
        }
    }

    // Cleared so that the first frame group is noted even when a skin group was noted before.
    group_noted = false;
    for (size_t i = 0; i < mdl.frames.size(); i++) {
        const MdlFrame& frame = mdl.frames[i];
        if (i == 0)
            Note(fields, "frame 0 type", out.size());
        PutI32(out, frame.group ? 1 : 0);
        if (frame.group) {
            if (!group_noted)
                Note(fields, "frame " + std::to_string(i) + " poses", out.size());
            group_noted = true;
            PutI32(out, static_cast<int32_t>(frame.poses.size()));
            // A group has one box around all its poses, ahead of the intervals; each pose then
            // writes its own box as well.
            PutBox(out, frame.poses);
            for (float f : Intervals(frame.intervals, frame.poses.size()))
                PutF32(out, f);
        }
        for (const MdlPose& pose : frame.poses) {
            PutBox(out, {pose});
            PutName(out, pose.name, 16);
            // At this point the output ends where the pose's vertices begin, so the first normal
            // is 3 bytes on. If frame 0 is a group, each of its poses with vertices adds an entry
            // under this name.
            if (i == 0 && !pose.verts.empty())
                Note(fields, "frame 0 normal", out.size() + 3, 1);
            for (const MdlVertex& v : pose.verts)
                PutVertex(out, v);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Second generation
// ---------------------------------------------------------------------------------------

Md2 OneTriangleMd2()
{
    Md2 md2;
    md2.st = {{0, 0}, {7, 0}, {0, 7}};
    md2.triangles = {Md2Triangle{}};
    Md2Frame frame;
    frame.name = "base";
    frame.verts = {{0, 0, 0, 0}, {255, 0, 0, 1}, {0, 255, 0, 2}};
    md2.frames = {frame};
    // Command vertices are s, t, index, with s and t as fractions from 0 to 1, unlike the texel
    // pairs in md2.st.
    md2.commands = {{true, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}}};
    return md2;
}

Bytes BuildMd2(const Md2& md2, FileFields* fields)
{
    // 40 is 12 bytes of scale, 12 of translate and 16 of name, so three vertices give a frame of
    // 52 bytes. The first frame decides the count for the header; a later frame of another length
    // is written as it is and breaks the even spacing.
    const int32_t numverts = md2.frames.empty() ? 0 : static_cast<int32_t>(md2.frames[0].verts.size());
    const int32_t frame_size = 40 + 4 * numverts;
    Bytes skins, st, tris, frames, cmds;
    for (const std::string& skin : md2.skins)
        PutName(skins, skin, 64);
    for (const auto& c : md2.st) {
        PutI16(st, c[0]);
        PutI16(st, c[1]);
    }
    for (const Md2Triangle& t : md2.triangles) {
        for (int16_t v : t.v)
            PutI16(tris, v);
        for (int16_t v : t.st)
            PutI16(tris, v);
    }
    for (const Md2Frame& f : md2.frames) {
        for (float v : f.scale)
            PutF32(frames, v);
        for (float v : f.translate)
            PutF32(frames, v);
        PutName(frames, f.name, 16);
        for (const MdlVertex& v : f.verts)
            PutVertex(frames, v);
    }
    for (const Md2Command& c : md2.commands) {
        int32_t n = static_cast<int32_t>(c.verts.size());
        // The sign carries the kind: a fan of three vertices is written as -3, any other command
        // of three as 3. A command without vertices writes 0, the same word that ends the list.
        PutI32(cmds, c.fan ? -n : n);
        for (const Md2CommandVertex& v : c.verts) {
            PutF32(cmds, v.s);
            PutF32(cmds, v.t);
            PutI32(cmds, v.index);
        }
    }
    PutI32(cmds, 0);

    // The tag and 16 header words take 4 + 64 = 68 bytes. Each section starts where the one before
    // it ends. For OneTriangleMd2 that gives skins 68, texture coordinates 68, triangles 80,
    // frames 92, commands 144 and end 188.
    const int32_t ofs_skins = 68;
    const int32_t ofs_st = ofs_skins + static_cast<int32_t>(skins.size());
    const int32_t ofs_tris = ofs_st + static_cast<int32_t>(st.size());
    const int32_t ofs_frames = ofs_tris + static_cast<int32_t>(tris.size());
    const int32_t ofs_cmds = ofs_frames + static_cast<int32_t>(frames.size());
    const int32_t ofs_end = ofs_cmds + static_cast<int32_t>(cmds.size());

    Bytes out;
    PutName(out, "VYP2", 4);
    // The command count is in 4-byte words and includes the ending 0: OneTriangleMd2 has 44 bytes
    // of commands, so 11.
    const int32_t header[] = {8,
                              md2.skinwidth,
                              md2.skinheight,
                              frame_size,
                              static_cast<int32_t>(md2.skins.size()),
                              numverts,
                              static_cast<int32_t>(md2.st.size()),
                              static_cast<int32_t>(md2.triangles.size()),
                              static_cast<int32_t>(cmds.size() / 4),
                              static_cast<int32_t>(md2.frames.size()),
                              ofs_skins,
                              ofs_st,
                              ofs_tris,
                              ofs_frames,
                              ofs_cmds,
                              ofs_end};
    for (int32_t v : header)
        PutI32(out, v);
    const char* names[] = {"frame size", "skins", "vertices", "texture coordinates", "triangles",
                           "command words", "frames", "skins offset", "texture coordinates offset",
                           "triangles offset", "frames offset", "commands offset", "end offset"};
    // The 13 names follow the header words from frame size at 16 to end offset at 64 without a
    // gap, so their order has to match the array above.
    for (size_t i = 0; i < 13; i++)
        Note(fields, names[i], kMd2FrameSizeAt + 4 * i);
    if (!md2.triangles.empty()) {
        Note(fields, "triangle 0 vertex", static_cast<size_t>(ofs_tris), 2);
        // The three 16-bit vertex indexes come first in a triangle, hence 6 bytes further.
        Note(fields, "triangle 0 texture coordinate", static_cast<size_t>(ofs_tris) + 6, 2);
    }
    // 40 bytes of frame header plus 3 to reach the normal of the first vertex.
    if (numverts)
        Note(fields, "frame 0 normal", static_cast<size_t>(ofs_frames) + 43, 1);
    // Noted even without commands, since the ending 0 is then the word at this place.
    Note(fields, "command 0 count", static_cast<size_t>(ofs_cmds));
    // The first vertex's index lies behind the count (4 bytes) and s and t (8 bytes).
    if (!md2.commands.empty() && !md2.commands[0].verts.empty())
        Note(fields, "command 0 vertex", static_cast<size_t>(ofs_cmds) + 12);

    // This order has to be the one the offsets above were added up in.
    for (const Bytes* part : {&skins, &st, &tris, &frames, &cmds})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// ---------------------------------------------------------------------------------------
// Third generation
// ---------------------------------------------------------------------------------------

Md3Surface OneTriangleMd3Surface(const std::string& name, const std::string& shader, int frames)
{
    Md3Surface s;
    s.name = name;
    s.shader = shader;
    s.triangles = {{0, 1, 2}};
    s.st = {{0, 0}, {1, 0}, {0, 1}};
    for (int f = 0; f < frames; f++) {
        // Each frame lifts the triangle by 64, and the third vertex sits 32 lower: frame 1 has
        // heights 64, 64 and 32. Frame 511 is the last whose height, 32704, fits in 16 bits.
        int16_t d = static_cast<int16_t>(64 * f);
        s.frames.push_back({{0, 0, d}, {64, 0, d}, {0, 128, static_cast<int16_t>(d - 32)}});
    }
    return s;
}

Md3 OneSurfaceMd3()
{
    Md3 md3;
    md3.name = "model";
    Md3Frame frame;
    frame.mins = {-1, -2, -3};
    frame.maxs = {4, 5, 6};
    frame.name = "frame0";
    md3.frames = {frame};
    md3.surfaces = {OneTriangleMd3Surface("body", "models/body.tga")};
    return md3;
}

Bytes BuildMd3(const Md3& md3, FileFields* fields)
{
    // The header is 4 + 4 + 64 + 4 bytes up to the counts and then 8 words, 108 in all. A frame
    // record is nine floats, a radius and a 16-byte name, 56 bytes.
    const int32_t ofs_frames = 108;
    const int32_t ofs_surfaces = ofs_frames + 56 * static_cast<int32_t>(md3.frames.size());

    Bytes surfaces;
    for (size_t i = 0; i < md3.surfaces.size(); i++) {
        const Md3Surface& s = md3.surfaces[i];
        // Offsets in a surface count from the surface's own start, behind a 108-byte header. One
        // triangle with a shader and one frame gives shaders 108, triangles 176, texture
        // coordinates 188, vertices 212 and end 236. Without a shader the triangles move up to
        // 108.
        const int32_t numverts = s.frames.empty() ? 0 : static_cast<int32_t>(s.frames[0].size());
        const int32_t ofs_shaders = s.has_shader ? 108 : 0;
        const int32_t ofs_tris = 108 + (s.has_shader ? 68 : 0);
        const int32_t ofs_st = ofs_tris + 12 * static_cast<int32_t>(s.triangles.size());
        const int32_t ofs_verts = ofs_st + 8 * static_cast<int32_t>(s.st.size());
        int32_t ofs_end = ofs_verts;
        for (const auto& frame : s.frames)
            ofs_end += 8 * static_cast<int32_t>(frame.size());

        // The surface's position in the whole file, taken before any of its bytes are appended.
        // The noted fields need it because the surface's own offsets are relative.
        const size_t at = ofs_surfaces + surfaces.size();
        if (i == 0) {
            const char* names[] = {"surface frames", "surface shaders", "surface vertices",
                                   "surface triangles", "surface triangles offset",
                                   "surface shaders offset", "surface texture coordinates offset",
                                   "surface vertices offset", "surface end offset"};
            for (size_t f = 0; f < 9; f++)
                Note(fields, names[f], at + kMd3SurfNumFramesAt + 4 * f);
            if (!s.triangles.empty())
                Note(fields, "surface triangle 0 vertex", at + static_cast<size_t>(ofs_tris));
        }
        PutName(surfaces, "VYP3", 4);
        PutName(surfaces, s.name, 64);
        PutI32(surfaces, 0);
        PutI32(surfaces, static_cast<int32_t>(s.frames.size()));
        // Written as the table says, so it can disagree with has_shader and with the single shader
        // record below.
        PutI32(surfaces, s.shader_count);
        PutI32(surfaces, numverts);
        PutI32(surfaces, static_cast<int32_t>(s.triangles.size()));
        for (int32_t v : {ofs_tris, ofs_shaders, ofs_st, ofs_verts, ofs_end})
            PutI32(surfaces, v);
        if (s.has_shader) {
            PutName(surfaces, s.shader, 64);
            PutI32(surfaces, 0);
        }
        for (const auto& t : s.triangles)
            for (int32_t v : t)
                PutI32(surfaces, v);
        for (const auto& c : s.st) {
            PutF32(surfaces, c[0]);
            PutF32(surfaces, c[1]);
        }
        for (const auto& frame : s.frames)
            for (const Md3Vertex& v : frame) {
                PutI16(surfaces, v.x);
                PutI16(surfaces, v.y);
                PutI16(surfaces, v.z);
                PutI16(surfaces, v.normal);
            }
    }

    const int32_t ofs_end = ofs_surfaces + static_cast<int32_t>(surfaces.size());
    Bytes out;
    PutName(out, "VYP3", 4);
    PutI32(out, md3.version);
    PutName(out, md3.name, 64);
    PutI32(out, md3.flags);
    PutI32(out, static_cast<int32_t>(md3.frames.size()));
    PutI32(out, 0);  // tags
    PutI32(out, static_cast<int32_t>(md3.surfaces.size()));
    PutI32(out, 0);  // skins
    // There are no tags, so the tags offset simply repeats the surfaces offset.
    for (int32_t v : {ofs_frames, ofs_surfaces, ofs_surfaces, ofs_end})
        PutI32(out, v);
    const char* names[] = {"frames", "tags", "surfaces", "skins", "frames offset", "tags offset",
                           "surfaces offset", "end offset"};
    // Eight consecutive words, from the frame count at 76 to the end offset at 104.
    for (size_t f = 0; f < 8; f++)
        Note(fields, names[f], kMd3NumFramesAt + 4 * f);

    for (const Md3Frame& f : md3.frames) {
        for (const auto* v : {&f.mins, &f.maxs, &f.origin})
            for (float c : *v)
                PutF32(out, c);
        PutF32(out, f.radius);
        PutName(out, f.name, 16);
    }
    out.insert(out.end(), surfaces.begin(), surfaces.end());
    return out;
}

}  // namespace kit
