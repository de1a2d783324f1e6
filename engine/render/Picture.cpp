/*
 * Keeps a process-wide registry of named pictures and turns them into RGBA bitmaps. A shape is
 * stored as a description and drawn at the requested size: a signed distance at the pixel centre
 * becomes alpha over plain white. A bitmap picture keeps its pixels and is resampled when the size
 * differs. An id is the entry's index, and entries are added or replaced in place but not removed,
 * so ids stay valid while a revision counter tells of replacements. The blur, resampling and
 * blending helpers take and return straight alpha but weight colours by alpha inside.
 */
#include "engine/render/Picture.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <memory>

#include "engine/Log.h"

namespace eng {
namespace {

// Signed pixel distance to an axis-aligned ellipse, good near its outline (first-order).
float EllipseDistance(float x, float y, float rx, float ry) {
    // An empty ellipse counts as far outside, so a ring whose hole has shrunk to nothing becomes a
    // full disc.
    if (rx <= 0 || ry <= 0) return 1e9f;
    const float qx = x / rx, qy = y / ry;
    const float len = std::sqrt(qx * qx + qy * qy);
    // At the centre the gradient below would divide by zero; the nearest outline point is one
    // smaller radius away.
    if (len < 1e-6f) return -std::min(rx, ry);
    const float gx = qx / (len * rx), gy = qy / (len * ry);
    // The implicit value divided by the length of its gradient approximates pixels. With both
    // radii 10 and x = 12, len is 1.2 and the gradient 0.1, giving 0.2 / 0.1 = 2.
    return (len - 1) / std::sqrt(gx * gx + gy * gy);
}

// Measures to a box shrunk by r on all sides and then takes r off, which rounds the corners. Half
// extents of 10 with r = 2 give -8 - 2 = -10 at the centre. r must not exceed the smaller half
// extent.
float RoundedBoxDistance(float x, float y, float hx, float hy, float r) {
    const float qx = std::abs(x) - hx + r, qy = std::abs(y) - hy + r;
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

// Signed distance to the line a->b in pixel space (y down), negative on the side that a
// clockwise outline encloses.
float EdgeDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float len = std::sqrt(ex * ex + ey * ey);
    if (len <= 0) return 0;
    return ((x - ax) * ey - (y - ay) * ex) / len;
}

// Half extents of the shape: one pixel short of the border so the anti-aliased rim never
// touches it and linear filtering does not smear the edge texels.
float HalfExtent(int size) {
    // A size of 64 gives 31; sizes of 3 and below stay at 0.5, so tiny pictures keep a positive
    // extent.
    return std::max(size / 2.f - 1, 0.5f);
}

// The parameter is a share of the shorter side, held to 0..0.5, where 0.5 gives fully round ends.
// For 100 x 40 the half extents are 49 and 19, so 0.25 gives a radius of 9.5.
float CornerRadius(const PictureDesc& d, float hx, float hy) {
    return std::min(std::max(d.param, 0.f), 0.5f) * 2 * std::min(hx, hy);
}

// Icon geometry in units: the square spans -1..1 on both axes, y up. Distances are in units;
// the caller scales them to pixels.
struct P {
    float x, y;
};
float Len(float x, float y) {
    return std::sqrt(x * x + y * y);
}
float Circle(P p, float cx, float cy, float r) {
    return Len(p.x - cx, p.y - cy) - r;
}
float Box(P p, float cx, float cy, float hx, float hy, float r = 0) {
    // Capping the radius at the smaller half extent keeps the shrunken box inside
    // RoundedBoxDistance from turning negative.
    return RoundedBoxDistance(p.x - cx, p.y - cy, hx, hy, std::min(r, std::min(hx, hy)));
}
float Capsule(P p, float ax, float ay, float bx, float by, float r) {
    const float pax = p.x - ax, pay = p.y - ay, bax = bx - ax, bay = by - ay;
    // The position of p along the segment, clamped to its ends. The floor on the divisor makes a
    // zero-length segment a circle instead of a division by zero.
    const float h = Clamp01((pax * bax + pay * bay) / std::max(bax * bax + bay * bay, 1e-9f));
    return Len(pax - bax * h, pay - bay * h) - r;
}
// A convex polygon, corners in either winding.
float Convex(P p, std::initializer_list<P> pts) {
    const P* v = pts.begin();
    const size_t n = pts.size();
    float area = 0;
    // The sum is twice the signed area; its sign tells the winding, and side then makes the inside
    // negative for both.
    for (size_t i = 0; i < n; ++i) area += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
    const float side = area >= 0 ? 1.f : -1.f;
    // The largest edge distance wins, so a point is inside only if it is inside all edges. Beyond
    // a corner this reads less than the true distance, which matters little close to the outline.
    float d = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        const P a = v[i], b = v[(i + 1) % n];
        const float ex = b.x - a.x, ey = b.y - a.y, len = Len(ex, ey);
        if (len > 0) d = std::max(d, side * ((p.x - a.x) * ey - (p.y - a.y) * ex) / len);
    }
    return d;
}
float Union(float a, float b) {
    return std::min(a, b);
}
// Negating b swaps its inside and outside, so what remains is the part of a that lies outside b.
float Cut(float a, float b) {
    return std::max(a, -b);
}
// An arc of a ring: centre, radius, half thickness, and the angles (degrees, CCW from +x).
float Arc(P p, float cx, float cy, float r, float th, float from, float to) {
    // atan2 gives -180..180, and the loop only raises the angle, so from must not be below -180.
    // The end may pass 360: for 100..400, a point at 30 degrees becomes 390 and counts as inside.
    float a = std::atan2(p.y - cy, p.x - cx) * 57.29578f;
    while (a < from) a += 360;
    const float ring = std::abs(Len(p.x - cx, p.y - cy) - r) - th;
    if (a <= to) return ring;
    // Outside the span: distance to the nearer rounded end.
    const float f = from * 0.017453292f, t = to * 0.017453292f;
    return std::min(Circle(p, cx + r * std::cos(f), cy + r * std::sin(f), th),
                    Circle(p, cx + r * std::cos(t), cy + r * std::sin(t), th));
}

// The box reaches x = -0.42 and the funnel starts at -0.5, so they overlap and no seam shows.
float Speaker(P p) {
    return Union(Box(p, -0.58f, 0, 0.16f, 0.24f, 0.05f),
                 Convex(p, {{-0.5f, -0.24f}, {-0.02f, -0.62f}, {-0.02f, 0.62f}, {-0.5f, 0.24f}}));
}
float Note(P p) {
    float d = Union(Circle(p, -0.38f, -0.5f, 0.22f), Circle(p, 0.46f, -0.34f, 0.22f));
    d = Union(d, Box(p, -0.22f, 0.08f, 0.06f, 0.56f));
    d = Union(d, Box(p, 0.62f, 0.24f, 0.06f, 0.56f));
    return Union(d, Convex(p, {{-0.28f, 0.5f}, {0.68f, 0.66f}, {0.68f, 0.84f}, {-0.28f, 0.68f}}));
}
float Slash(P p, float d) {
    // A gap around the stroke keeps it readable over the shape it crosses out.
    d = Cut(d, Capsule(p, -0.78f, 0.78f, 0.78f, -0.78f, 0.19f));
    // The stroke goes in after the cut, or the cut would remove it. The gap is 0.19 - 0.08 = 0.11
    // units on either side.
    return Union(d, Capsule(p, -0.78f, 0.78f, 0.78f, -0.78f, 0.08f));
}
// The box ends at x = 0.32 and the triangle's tip sits at 0.38, which leaves a narrow gap between
// them.
float Camera(P p) {
    return Union(Box(p, -0.18f, 0, 0.5f, 0.36f, 0.1f),
                 Convex(p, {{0.38f, 0}, {0.82f, -0.34f}, {0.82f, 0.34f}}));
}

float IconDistance(IconShape s, P p) {
    switch (s) {
        case IconShape::Pause:
            return Union(Box(p, -0.3f, 0, 0.15f, 0.62f, 0.07f),
                         Box(p, 0.3f, 0, 0.15f, 0.62f, 0.07f));
        case IconShape::Play:
            return Convex(p, {{-0.42f, -0.66f}, {0.68f, 0}, {-0.42f, 0.66f}});
        case IconShape::SoundOn: {
            float d = Speaker(p);
            // Both waves are centred on the funnel's mouth at x = -0.02, so they spread evenly
            // from it.
            d = Union(d, Arc(p, -0.02f, 0, 0.36f, 0.07f, -50, 50));
            return Union(d, Arc(p, -0.02f, 0, 0.66f, 0.07f, -50, 50));
        }
        case IconShape::SoundOff: {
            float d = Speaker(p);
            d = Union(d, Capsule(p, 0.28f, -0.3f, 0.82f, 0.3f, 0.08f));
            return Union(d, Capsule(p, 0.28f, 0.3f, 0.82f, -0.3f, 0.08f));
        }
        case IconShape::MusicOn:
            return Note(p);
        case IconShape::MusicOff:
            return Slash(p, Note(p));
        case IconShape::Home: {
            float d = Convex(p, {{-0.86f, 0.02f}, {0.86f, 0.02f}, {0, 0.8f}});
            d = Union(d, Box(p, 0, -0.36f, 0.58f, 0.44f, 0.06f));
            // The door is cut last, through roof and walls together. It reaches down to y = -0.82,
            // past the wall's foot at -0.8, so no sliver closes it at the bottom.
            return Cut(d, Box(p, 0, -0.5f, 0.16f, 0.32f, 0.05f));
        }
        case IconShape::Restart: {
            // A ring open at the top right, its arrow pointing on round the circle.
            const float d = Arc(p, 0, 0, 0.58f, 0.1f, 100, 400);
            // The arrow's base, from (0.66, 0.56) to (0.24, 0.18), is centred near (0.45, 0.37),
            // where the ring ends at 400 - 360 = 40 degrees. The tip points into the gap, which
            // runs from 40 to 100 degrees.
            return Union(d, Convex(p, {{0.19f, 0.66f}, {0.66f, 0.56f}, {0.24f, 0.18f}}));
        }
        case IconShape::Close:
            return Union(Capsule(p, -0.55f, -0.55f, 0.55f, 0.55f, 0.11f),
                         Capsule(p, -0.55f, 0.55f, 0.55f, -0.55f, 0.11f));
        case IconShape::Star: {
            // Five points around a pentagon.
            const float R = 0.9f, r = 0.38f;
            // The inner pentagon too, so the points meet without seams.
            float d = 1e9f;
            {
                P c[5];
                for (int i = 0; i < 5; ++i) {
                    // Corners start at 126 = 90 + 36 degrees, midway between the points. The extra
                    // 0.02 of radius makes the pentagon overlap the pieces added below.
                    const float a = (126 + 72 * i) * 0.017453292f;
                    c[i] = {(r + 0.02f) * std::cos(a), (r + 0.02f) * std::sin(a) - 0.04f};
                }
                d = Convex(p, {c[0], c[1], c[2], c[3], c[4]});
            }
            for (int i = 0; i < 5; ++i) {
                const float a = (90 + 72 * i) * 0.017453292f;
                const float l = a - 36 * 0.017453292f, rr = a + 36 * 0.017453292f;
                // A star is not convex, so Convex gets one kite per point: centre, inner corner,
                // tip, inner corner. The -0.04 moves the star down a little and must match the
                // pentagon's offset.
                d = Union(d, Convex(p, {{0, -0.04f},
                                        {r * std::cos(l), r * std::sin(l) - 0.04f},
                                        {R * std::cos(a), R * std::sin(a) - 0.04f},
                                        {r * std::cos(rr), r * std::sin(rr) - 0.04f}}));
            }
            return d;
        }
        case IconShape::Leaderboard: {
            // The three bars share a foot at y = -0.72, for example -0.36 - 0.36 and -0.14 - 0.58.
            // Changing a half height means moving the centre by the same amount.
            float d = Box(p, -0.52f, -0.36f, 0.2f, 0.36f, 0.05f);
            d = Union(d, Box(p, 0, -0.14f, 0.2f, 0.58f, 0.05f));
            d = Union(d, Box(p, 0.52f, -0.46f, 0.2f, 0.26f, 0.05f));
            return Union(d, Box(p, 0, -0.8f, 0.8f, 0.06f, 0.03f));
        }
        case IconShape::Mail: {
            const float frame =
                Cut(Box(p, 0, 0, 0.82f, 0.56f, 0.1f), Box(p, 0, 0, 0.68f, 0.42f, 0.04f));
            // The flap lines start at the corners of the frame's opening and meet just below the
            // middle.
            return Union(frame, Union(Capsule(p, -0.68f, 0.42f, 0, -0.06f, 0.07f),
                                      Capsule(p, 0.68f, 0.42f, 0, -0.06f, 0.07f)));
        }
        case IconShape::Video:
            return Camera(p);
        case IconShape::VideoOff:
            return Slash(p, Camera(p));
        case IconShape::Gear: {
            float d = Circle(p, 0, 0, 0.56f);
            for (int i = 0; i < 8; ++i) {
                const float a = i * 45 * 0.017453292f, c = std::cos(a), sn = std::sin(a);
                // A tooth starts at 0.5, inside the 0.56 disc, so it joins without a gap, and its
                // round end reaches 0.76 + 0.14 = 0.9.
                d = Union(d, Capsule(p, 0.5f * c, 0.5f * sn, 0.76f * c, 0.76f * sn, 0.14f));
            }
            return Cut(d, Circle(p, 0, 0, 0.24f));
        }
        case IconShape::Grid: {
            float d = 1e9f;
            for (float x : {-0.4f, 0.4f})
                for (float y : {-0.4f, 0.4f}) d = Union(d, Box(p, x, y, 0.3f, 0.3f, 0.09f));
            return d;
        }
    }
    // A number that matches no icon lands here and reads as far outside, so nothing is drawn.
    return 1e9f;
}

struct Entry {
    std::string name;
    PictureDesc desc;
    std::shared_ptr<const Bitmap> pixels;  // Bitmap pictures only
};

// A deque keeps references handed out by Desc/Name valid as pictures are added.
std::deque<Entry>& Registry() {
    // Built on first use, so pictures can be registered while other static objects are still being
    // initialised.
    static std::deque<Entry> entries;
    return entries;
}

// For bitmap pictures param is a replacement count, so two versions of the same size still compare
// as different.
bool SameDesc(const PictureDesc& a, const PictureDesc& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.param == b.param;
}

}  // namespace

Bitmap RasterizePicture(const PictureDesc& d) {
    Bitmap bm;
    bm.width = std::max(d.width, 1);
    bm.height = std::max(d.height, 1);
    // Colour stays white everywhere and only alpha is written below. Tinting then gives the exact
    // tint colour, and filtering at the rim does not pull in a dark fringe.
    bm.rgba.assign(size_t(bm.width) * bm.height * 4, 255);

    const float w = float(bm.width), h = float(bm.height);
    const float cx = w / 2, cy = h / 2;
    const float hx = HalfExtent(bm.width), hy = HalfExtent(bm.height);

    for (int py = 0; py < bm.height; ++py) {
        for (int px = 0; px < bm.width; ++px) {
            // Position of the pixel's centre relative to the picture's: a width of 4 gives -1.5,
            // -0.5, 0.5 and 1.5.
            const float x = px + 0.5f - cx, y = py + 0.5f - cy;
            float a = 0;
            switch (d.kind) {
                case PictureKind::Disc:
                    a = Coverage(EllipseDistance(x, y, hx, hy));
                    break;
                case PictureKind::Ring: {
                    // Band thickness as a share of the radius, 0.1 when param is zero or negative.
                    // With a half extent of 31 that is 3.1 pixels; a share of 1 leaves no hole.
                    const float t = Clamp01(d.param > 0 ? d.param : 0.1f);
                    const float outer = EllipseDistance(x, y, hx, hy);
                    const float inner = EllipseDistance(x, y, hx * (1 - t), hy * (1 - t));
                    a = std::min(Coverage(outer), 1 - Coverage(inner));
                    break;
                }
                case PictureKind::Glow: {
                    // Uses the full half size rather than HalfExtent: r is 0 at the centre and 1
                    // where the ellipse meets the border, so the fade needs no spare pixel.
                    const float r = std::sqrt((x / cx) * (x / cx) + (y / cy) * (y / cy));
                    const float s = Smooth(1 - r);
                    a = s * s;
                    break;
                }
                case PictureKind::RoundedRect: {
                    a = Coverage(RoundedBoxDistance(x, y, hx, hy, CornerRadius(d, hx, hy)));
                    break;
                }
                case PictureKind::Triangle: {
                    // Corners run top, right, left, clockwise on screen as EdgeDistance needs. The
                    // largest of the three distances is negative only inside all edges.
                    const float top = cy - hy, bottom = cy + hy, left = cx - hx, right = cx + hx;
                    const float fx = px + 0.5f, fy = py + 0.5f;
                    const float dist = std::max({EdgeDistance(fx, fy, cx, top, right, bottom),
                                                 EdgeDistance(fx, fy, right, bottom, left, bottom),
                                                 EdgeDistance(fx, fy, left, bottom, cx, top)});
                    a = Coverage(dist);
                    break;
                }
                case PictureKind::Bitmap:
                    break;  // its pixels come from RenderPicture
                case PictureKind::Icon: {
                    // Taking the smaller half extent keeps the icon undistorted and centred in a
                    // picture that is not square.
                    const float unit = std::min(hx, hy);  // pixels per icon unit
                    // Rows count downwards but icon space has y up, hence the minus sign.
                    const P q{x / unit, -y / unit};
                    // The icon's number travels in param. The distance comes back in icon units
                    // and is scaled to pixels so the rim is equally wide at any size.
                    a = Coverage(IconDistance(IconShape(int(d.param)), q) * unit);
                    break;
                }
                case PictureKind::Dynamic:  // nothing until the game hands pixels over
                    break;
            }
            bm.rgba[(size_t(py) * bm.width + px) * 4 + 3] = uint8_t(std::lround(Clamp01(a) * 255));
        }
    }
    return bm;
}

// Width of the border strip that holds a whole corner, so the middle can be stretched without
// bending it. 100 x 40 with param 0.25 has a radius of 9.5, giving 11. The cap at half the shorter
// side stops opposite strips from overlapping.
int RoundedRectInset(const PictureDesc& d) {
    const int w = std::max(d.width, 1), h = std::max(d.height, 1);
    const float r = CornerRadius(d, HalfExtent(w), HalfExtent(h));
    // The border pixel, the radius and the outer half of the rim.
    return std::min(int(std::ceil(r + 1.5f)), std::min(w, h) / 2);
}

namespace {
uint64_t gRevision = 0;
}  // namespace

// Grows when an existing picture is replaced, not when a new one is added, so a caller holding
// drawn pixels can compare it to learn that they may be stale.
uint64_t Pictures::Revision() {
    return gRevision;
}

// Registering the same name and description again is harmless and returns the first id. A
// different description replaces the old one under the same id, so ids held elsewhere show the new
// shape.
PictureId Pictures::Register(const std::string& name, const PictureDesc& d) {
    auto& reg = Registry();
    for (size_t i = 0; i < reg.size(); ++i) {
        if (reg[i].name != name) continue;
        if (!SameDesc(reg[i].desc, d)) {
            Log::Line("Pictures: " + name + " registered again with a different shape; redrawn");
            reg[i].desc = d;
            ++gRevision;
        }
        return PictureId(i);
    }
    reg.push_back({name, d, nullptr});
    return PictureId(reg.size() - 1);
}

PictureId Pictures::RegisterBitmap(const std::string& name, Bitmap pixels) {
    auto& reg = Registry();
    const int w = std::max(pixels.width, 0), h = std::max(pixels.height, 0);
    // Makes the buffer fit the stated size: missing bytes become zero and extra ones are dropped,
    // so later indexing by width and height stays in range.
    pixels.rgba.resize(size_t(w) * h * 4, 0);
    auto shared = std::make_shared<const Bitmap>(std::move(pixels));
    for (size_t i = 0; i < reg.size(); ++i) {
        if (reg[i].name != name) continue;
        // Counts replacements: a bitmap over a bitmap goes 0, 1, 2, while one that replaces a
        // shape starts at 0. The description thus changes even when the size does not.
        const float generation =
            reg[i].desc.kind == PictureKind::Bitmap ? reg[i].desc.param + 1 : 0;
        reg[i].desc = {PictureKind::Bitmap, w, h, generation};
        reg[i].pixels = std::move(shared);
        ++gRevision;
        return PictureId(i);
    }
    reg.push_back({name, {PictureKind::Bitmap, w, h, 0}, std::move(shared)});
    return PictureId(reg.size() - 1);
}

PictureId Pictures::Find(const std::string& name) {
    const auto& reg = Registry();
    for (size_t i = 0; i < reg.size(); ++i)
        if (reg[i].name == name) return PictureId(i);
    return -1;
}

// An id out of range, including the -1 from Find, gives a shared default description. The
// reference stays valid, but its contents change if the name is registered again.
const PictureDesc& Pictures::Desc(PictureId id) {
    static const PictureDesc none;
    const auto& reg = Registry();
    return id >= 0 && size_t(id) < reg.size() ? reg[id].desc : none;
}

const std::string& Pictures::Name(PictureId id) {
    static const std::string none;
    const auto& reg = Registry();
    return id >= 0 && size_t(id) < reg.size() ? reg[id].name : none;
}

int Pictures::Count() {
    return int(Registry().size());
}

}  // namespace eng

namespace eng {

namespace {

// Area-weighted resampling with premultiplied colours: each target pixel averages the
// source area it covers.
Bitmap Resample(const Bitmap& src, int w, int h) {
    Bitmap out = MakeBitmap(w, h);
    if (src.width <= 0 || src.height <= 0) return out;
    // Source pixels per output pixel, so above 1 when shrinking and below 1 when enlarging.
    const double sx = double(src.width) / w, sy = double(src.height) / h;
    // The source columns under each output column and their shares, the same on every row
    // (a full-window backdrop has half a million pixels).
    struct Tap {
        // One source column and how much of its width the output column covers. Shrinking 3
        // columns to 2 gives column 0 the shares 1 and 0.5, and column 1 the shares 0.5 and 1.
        int u;
        double share;
    };
    std::vector<Tap> taps;
    // Taps of output column x run from first[x] up to first[x + 1]; the extra last entry closes
    // the final column.
    std::vector<size_t> first(size_t(w) + 1);
    for (int x = 0; x < w; ++x) {
        first[size_t(x)] = taps.size();
        const double x0 = x * sx, x1 = (x + 1) * sx;
        for (int u = int(x0); u < std::min(int(std::ceil(x1)), src.width); ++u)
            taps.push_back({u, std::min(x1, u + 1.0) - std::max(x0, double(u))});
    }
    first[size_t(w)] = taps.size();
    std::vector<double> alpha(size_t(src.width) * src.height);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = src.rgba[i * 4 + 3] / 255.0;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0}, area = 0;
            for (int v = int(y0); v < std::min(int(std::ceil(y1)), src.height); ++v) {
                const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                for (size_t t = first[size_t(x)]; t < first[size_t(x) + 1]; ++t) {
                    const double wgt = wy * taps[t].share;
                    // Rounding can leave an empty sliver at the edge of a span; it must not add to
                    // the sums.
                    if (wgt <= 0) continue;
                    const size_t at = size_t(v) * src.width + taps[t].u;
                    const uint8_t* p = &src.rgba[at * 4];
                    const double a = alpha[at];
                    // Weighting by alpha keeps the hidden colour of transparent pixels out of the
                    // average.
                    for (int c = 0; c < 3; ++c) acc[c] += wgt * a * p[c];
                    acc[3] += wgt * p[3];
                    area += wgt;
                }
            }
            if (area <= 0) continue;
            uint8_t* q = &out.rgba[(size_t(y) * w + x) * 4];
            const double a = acc[3] / area;
            // Divides the mean alpha back out. Half opaque 200 and half transparent averages to
            // 100 at alpha 0.5, which gives 200 again. The cap stops a rounding excess from
            // wrapping in the byte.
            for (int c = 0; c < 3; ++c)
                q[c] =
                    uint8_t(std::lround(a > 0 ? std::min(acc[c] / area / (a / 255.0), 255.0) : 0));
            q[3] = uint8_t(std::lround(a));
        }
    }
    return out;
}

uint8_t ToByte(double v) {
    return uint8_t(std::lround(std::min(std::max(v, 0.0), 255.0)));
}

}  // namespace

// Shapes are drawn afresh at the requested size, so their edges stay sharp; bitmaps are stretched
// to it, whatever their proportions. An unknown id, or a bitmap entry without pixels, yields a
// plain MakeBitmap of that size.
Bitmap RenderPicture(PictureId id, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const auto& reg = Registry();
    if (id < 0 || size_t(id) >= reg.size()) return MakeBitmap(width, height);
    const Entry& e = reg[size_t(id)];
    if (e.desc.kind != PictureKind::Bitmap) {
        // Works on a copy, so the registered size is left as it was.
        PictureDesc d = e.desc;
        d.width = width;
        d.height = height;
        return RasterizePicture(d);
    }
    if (!e.pixels) return MakeBitmap(width, height);
    if (e.pixels->width == width && e.pixels->height == height) return *e.pixels;
    return Resample(*e.pixels, width, height);
}

// Negative sizes become 0 and give an empty buffer. Fill channels run from 0 to 1, and values
// beyond that are clamped by ToByte.
Bitmap MakeBitmap(int width, int height, Color fill) {
    Bitmap b;
    b.width = std::max(width, 0);
    b.height = std::max(height, 0);
    b.rgba.resize(size_t(b.width) * b.height * 4);
    const uint8_t px[4] = {ToByte(fill.r * 255), ToByte(fill.g * 255), ToByte(fill.b * 255),
                           ToByte(fill.a * 255)};
    for (size_t i = 0; i < b.rgba.size(); i += 4) std::copy(px, px + 4, &b.rgba[i]);
    return b;
}

Bitmap GaussianBlur(const Bitmap& src, float sigma) {
    const int w = src.width, h = src.height;
    // Written as a negation so that a NaN sigma also returns the source unchanged.
    if (!(sigma > 0) || w <= 0 || h <= 0) return src;
    // Three sigmas on either side hold nearly all of the curve; sigma 2 gives radius 6 and 13
    // weights. Dividing by the sum makes up for the cut tails.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = std::exp(-0.5 * i * i / (double(sigma) * sigma));
    for (double& k : kernel) k /= sum;

    const size_t n = size_t(w) * h;
    std::vector<double> a(n * 4), b(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const double alpha = src.rgba[i * 4 + 3] / 255.0;
        // Colours are multiplied by alpha before blurring, so transparent neighbours do not tint
        // the result; the last loop divides it out again.
        for (int c = 0; c < 3; ++c) a[i * 4 + c] = src.rgba[i * 4 + c] * alpha;
        a[i * 4 + 3] = src.rgba[i * 4 + 3];
    }
    // One pass along x, then one along y; the weights sum to 1, so nothing is gained or lost.
    auto pass = [&](const std::vector<double>& in, std::vector<double>& out, bool alongX) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double acc[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    // Past the border the edge pixel is repeated, so the picture does not fade
                    // towards its sides.
                    const int sx = alongX ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = alongX ? y : std::clamp(y + k, 0, h - 1);
                    const double wgt = kernel[size_t(k + radius)];
                    const double* p = &in[(size_t(sy) * w + sx) * 4];
                    for (int c = 0; c < 4; ++c) acc[c] += wgt * p[c];
                }
                std::copy(acc, acc + 4, &out[(size_t(y) * w + x) * 4]);
            }
    };
    // Two one-dimensional passes equal the full square kernel: at radius 6 they read 26 pixels
    // instead of 169. The second writes back into a, which the loop below reads.
    pass(a, b, true);
    pass(b, a, false);

    Bitmap out = MakeBitmap(w, h);
    for (size_t i = 0; i < n; ++i) {
        const double alpha = a[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            out.rgba[i * 4 + c] = alpha > 0 ? ToByte(a[i * 4 + c] / (alpha / 255.0)) : 0;
        out.rgba[i * 4 + 3] = ToByte(alpha);
    }
    return out;
}

void DrawOver(Bitmap& dst, const Bitmap& src, float cx, float cy, Color tint) {
    // The centre is turned into a top-left corner on whole pixels, so nothing is resampled: width
    // 5 at cx = 10 gives 7.5, rounded to 8.
    const int ox = int(std::lround(cx - src.width / 2.f));
    const int oy = int(std::lround(cy - src.height / 2.f));
    // Starting at -oy and -ox and stopping at both sizes clips the source to the target; with no
    // overlap the loops do not run.
    for (int y = std::max(0, -oy); y < src.height && y + oy < dst.height; ++y)
        for (int x = std::max(0, -ox); x < src.width && x + ox < dst.width; ++x) {
            const uint8_t* s = &src.rgba[(size_t(y) * src.width + x) * 4];
            uint8_t* d = &dst.rgba[(size_t(y + oy) * dst.width + x + ox) * 4];
            const double sa = s[3] / 255.0 * tint.a;
            // Besides saving work, this keeps oa above zero for the division below.
            if (sa <= 0) continue;
            const double da = d[3] / 255.0;
            const double oa = sa + da * (1 - sa);
            const float t[3] = {tint.r, tint.g, tint.b};
            for (int c = 0; c < 3; ++c)
                d[c] = ToByte((s[c] * t[c] * sa + d[c] * da * (1 - sa)) / oa);
            d[3] = ToByte(oa * 255);
        }
}

}  // namespace eng
