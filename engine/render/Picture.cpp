#include "engine/render/Picture.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "engine/Log.h"

namespace eng {
namespace {

float Clamp01(float v) {
    return std::min(std::max(v, 0.f), 1.f);
}

float Smooth(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

// Coverage of a pixel whose centre lies d pixels outside the edge (negative inside).
float Coverage(float d) {
    return Smooth(0.5f - d);
}

// Signed pixel distance to an axis-aligned ellipse, good near its outline (first-order).
float EllipseDistance(float x, float y, float rx, float ry) {
    if (rx <= 0 || ry <= 0) return 1e9f;
    const float qx = x / rx, qy = y / ry;
    const float len = std::sqrt(qx * qx + qy * qy);
    if (len < 1e-6f) return -std::min(rx, ry);
    const float gx = qx / (len * rx), gy = qy / (len * ry);
    return (len - 1) / std::sqrt(gx * gx + gy * gy);
}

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
    return std::max(size / 2.f - 1, 0.5f);
}

float CornerRadius(const PictureDesc& d, float hx, float hy) {
    return std::min(std::max(d.param, 0.f), 0.5f) * 2 * std::min(hx, hy);
}

struct Entry {
    std::string name;
    PictureDesc desc;
};

// A deque keeps references handed out by Desc/Name valid as pictures are added.
std::deque<Entry>& Registry() {
    static std::deque<Entry> entries;
    return entries;
}

bool SameDesc(const PictureDesc& a, const PictureDesc& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.param == b.param;
}

}  // namespace

Bitmap RasterizePicture(const PictureDesc& d) {
    Bitmap bm;
    bm.width = std::max(d.width, 1);
    bm.height = std::max(d.height, 1);
    bm.rgba.assign(size_t(bm.width) * bm.height * 4, 255);

    const float w = float(bm.width), h = float(bm.height);
    const float cx = w / 2, cy = h / 2;
    const float hx = HalfExtent(bm.width), hy = HalfExtent(bm.height);

    for (int py = 0; py < bm.height; ++py) {
        for (int px = 0; px < bm.width; ++px) {
            const float x = px + 0.5f - cx, y = py + 0.5f - cy;
            float a = 0;
            switch (d.kind) {
                case PictureKind::Disc:
                    a = Coverage(EllipseDistance(x, y, hx, hy));
                    break;
                case PictureKind::Ring: {
                    const float t = Clamp01(d.param > 0 ? d.param : 0.1f);
                    const float outer = EllipseDistance(x, y, hx, hy);
                    const float inner = EllipseDistance(x, y, hx * (1 - t), hy * (1 - t));
                    a = std::min(Coverage(outer), 1 - Coverage(inner));
                    break;
                }
                case PictureKind::Glow: {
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
                    const float top = cy - hy, bottom = cy + hy, left = cx - hx, right = cx + hx;
                    const float fx = px + 0.5f, fy = py + 0.5f;
                    const float dist = std::max({EdgeDistance(fx, fy, cx, top, right, bottom),
                                                 EdgeDistance(fx, fy, right, bottom, left, bottom),
                                                 EdgeDistance(fx, fy, left, bottom, cx, top)});
                    a = Coverage(dist);
                    break;
                }
            }
            bm.rgba[(size_t(py) * bm.width + px) * 4 + 3] = uint8_t(std::lround(Clamp01(a) * 255));
        }
    }
    return bm;
}

int RoundedRectInset(const PictureDesc& d) {
    const int w = std::max(d.width, 1), h = std::max(d.height, 1);
    const float r = CornerRadius(d, HalfExtent(w), HalfExtent(h));
    // The border pixel, the radius and the outer half of the rim.
    return std::min(int(std::ceil(r + 1.5f)), std::min(w, h) / 2);
}

PictureId Pictures::Register(const std::string& name, const PictureDesc& d) {
    auto& reg = Registry();
    for (size_t i = 0; i < reg.size(); ++i) {
        if (reg[i].name != name) continue;
        if (!SameDesc(reg[i].desc, d)) {
            Log::Line("Pictures: " + name + " registered again with a different shape; redrawn");
            reg[i].desc = d;
        }
        return PictureId(i);
    }
    reg.push_back({name, d});
    return PictureId(reg.size() - 1);
}

PictureId Pictures::Find(const std::string& name) {
    const auto& reg = Registry();
    for (size_t i = 0; i < reg.size(); ++i)
        if (reg[i].name == name) return PictureId(i);
    return -1;
}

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
