#pragma once

// The records a glyph of the icon catalogue is made of: painted paths in a 24 x 24 unit box
// (y downwards) and the tracks that move parts of it while its host is in use. Times are whole
// milliseconds, angles degrees.

#include <QString>

#include <optional>
#include <vector>

namespace navira {

// A cubic Bezier timing curve through (0, 0), (a, b), (c, d), (1, 1).
struct NvCurve
{
    double a = 0, b = 0, c = 1, d = 1;
    double transform(double t) const;

    static const NvCurve play;    // most keyframe plays
    static const NvCurve pose;    // most poses and the draw-on progress
    static const NvCurve settle;  // the return to rest
};

// A 2-D transform about a track's origin.
struct NvTf
{
    double tx = 0, ty = 0;
    double rotate = 0;  // degrees, clockwise on screen
    double sx = 1, sy = 1;
    double skewX = 0;  // degrees

    static NvTf identity() { return {}; }
    // Every component linearly, f not clamped.
    static NvTf lerp(const NvTf &a, const NvTf &b, double f);
    bool operator==(const NvTf &) const = default;
};

template<typename T>
struct NvKey
{
    double t = 0;  // 0..1 within the play's duration
    T value{};
};

struct NvPose
{
    NvTf to;
    int durationMs = 1000;
    int delayMs = 0;
    NvCurve curve = NvCurve::pose;
};

struct NvPlay
{
    int durationMs = 1000;
    int delayMs = 0;
    NvCurve curve = NvCurve::play;
    bool loop = false;
    std::optional<std::vector<NvKey<NvTf>>> keys;
    std::optional<std::vector<NvKey<double>>> opacity;
};

struct NvTrack
{
    QString id;
    double originX = 12, originY = 12;
    std::optional<NvPose> pose;
    std::optional<NvPlay> play;
    std::optional<QString> state;  // set: belongs to a named glyph state, never a hover track

    bool isHoverTrack() const { return !state.has_value(); }
};

struct NvEl
{
    QString path;
    bool fill = false;
    std::optional<QString> track;
    std::optional<int> drawIndex;
    std::optional<std::vector<double>> dash;
};

struct NvGlyph
{
    QString name;
    std::vector<NvEl> elements;
    std::vector<NvTrack> tracks;
    std::vector<QString> states;
};

}  // namespace navira
