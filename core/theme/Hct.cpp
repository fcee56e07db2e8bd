// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/Hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pel {

namespace hct_detail {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

// Cam16::fromLinearRgb applies this matrix and then kCat16, while linearRgbFromJch goes back
// through the inverses that Viewing derives from the same two tables, so both directions stay
// matched. The middle row holds the luminance weights that findByJ and Hct::fromColor repeat as
// literals; changing one without the others would make the solved colour miss its tone.
constexpr Mat3 kSrgbToXyz = {
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// CAT16 chromatic adaptation (XYZ to cone-like responses).
constexpr Mat3 kCat16 = {
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
// On the 0..100 scale used for XYZ here, so Viewing's n is a plain fraction: yFromLstar(50) is
// about 18.42, which gives n of about 0.184.
constexpr Vec3 kWhiteD65 = {95.047, 100.0, 108.883};

Vec3 mul(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Cofactors divided by the determinant, already transposed. The determinant must not be zero,
// which holds for the two fixed matrices Viewing passes in.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Puts the sign back after a power was taken of the magnitude, because pow with a negative base
// and a fractional exponent is NaN.
double signum(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Takes the 0..100 scale: 50 becomes 0.5, then about 0.735 on the sRGB curve, then 188. The clamp
// absorbs the 0.01 overshoot that findByJ accepts at either end.
int delinearizeTo8(double linear100)
{
    const double n = linear100 / 100.0;
    const double v = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::round(v * 255.0)), 0, 255);
}

// The threshold is 0.0031308 * 12.92, so this curve and delinearizeTo8 change branch at the same
// colour.
double linearize01(double c)
{
    return c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The standard viewing conditions, computed once.
struct Viewing {
    // The constructor fills these in dependency order: n comes before z and nbb, and fl, rgbD and
    // nbb come before aw.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;
    Mat3 cat16Inverse, xyzToSrgb;

    Viewing()
    {
        const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 rgbW = mul(kCat16, kWhiteD65);
        const double f = 0.8 + surround / 10.0;
        // A surround of 2.0 makes f 1.0, so the first branch applies and c is 0.69.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // Per-channel gain that pulls the white's response toward 100; d sets how far, with 1
        // meaning full adaptation. Here d is about 0.85.
        for (int i = 0; i < 3; ++i)
            rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        flRoot = std::pow(fl, 0.25);
        n = yFromLstar(backgroundLstar) / kWhiteD65[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The same weights as p2 * nbb in Cam16::fromLinearRgb, so white divides out to J = 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        cat16Inverse = inverse(kCat16);
        xyzToSrgb = inverse(kSrgbToXyz);
    }
};

const Viewing& viewing()
{
    // Built on the first call, and C++ guarantees that concurrent first calls construct it only
    // once.
    static const Viewing v;
    return v;
}

// Linear sRGB (0..100 scale) of the CAM16 colour with lightness J, chroma C and hue h.
Vec3 linearRgbFromJch(double j, double chroma, double hueDeg)
{
    const Viewing& vc = viewing();
    // Without the guard, J = 0 would divide by zero. An alpha of 0 makes t and gamma 0, which
    // gives a grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hueDeg * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    // Recovers the length of the (a, b) vector from t and the hue; the 0.305 must match the one in
    // Cam16::fromLinearRgb.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const Vec3 rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                       (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        const double absA = std::abs(rgbA[i]);
        // Undoes x = 400f / (f + 27.13): x = 200 gives f = 27.13 again. The max keeps pow away
        // from a negative base when the magnitude exceeds 400.
        const double base = std::max(0.0, 27.13 * absA / (400.0 - absA));
        const double rgbC = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = rgbC / vc.rgbD[i];
    }
    const Vec3 xyz = mul(vc.cat16Inverse, rgbF);
    return mul(vc.xyzToSrgb, xyz);
}

// Finds J so that the colour of (J, chroma, hue) has luminance y. Fails (false)
// when that colour lies outside sRGB or the search does not settle.
bool findByJ(double hue, double chroma, double y, std::uint32_t& out)
{
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 12; ++round) {
        const Vec3 lin = linearRgbFromJch(j, chroma, hue);
        // Tested at every estimate, whereas the upper limit is tested only once the search has
        // settled, since an early J may be too bright and still come down.
        if (lin[0] < -0.01 || lin[1] < -0.01 || lin[2] < -0.01)
            return false;
        const double fnj = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
        if (fnj <= 0.0)
            return false;
        if (std::abs(fnj - y) < 0.002) {
            if (lin[0] > 100.01 || lin[1] > 100.01 || lin[2] > 100.01)
                return false;
            out = 0xFF000000u | (std::uint32_t(delinearizeTo8(lin[0])) << 16) |
                  (std::uint32_t(delinearizeTo8(lin[1])) << 8) | std::uint32_t(delinearizeTo8(lin[2]));
            return true;
        }
        // Newton step that treats luminance as proportional to J squared. With J = 50, fnj = 20
        // and y = 18 the next J is 50 - 2 * 50 / 40 = 47.5.
        j = j - (fnj - y) * j / (2.0 * fnj);
        // Written as a negation so that NaN also ends the search.
        if (!(j > 0.0))
            return false;
    }
    return false;
}

std::uint32_t greyFromLstar(double lstar)
{
    const int v = delinearizeTo8(yFromLstar(lstar));
    return 0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | std::uint32_t(v);
}

}  // namespace hct_detail

double lstarFromY(double y)
{
    const double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double t = y / 100.0;
    const double f = t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

// Inverse of lstarFromY. The branches meet at L* 8, where ft cubed equals e; below that 116 * ft -
// 16 is simply lstar again.
double yFromLstar(double lstar)
{
    const double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa);
}

Cam16 Cam16::fromLinearRgb(double r, double g, double b)
{
    using namespace hct_detail;
    const Viewing& vc = viewing();
    const Vec3 xyz = mul(kSrgbToXyz, {r * 100.0, g * 100.0, b * 100.0});
    const Vec3 rgbC = mul(kCat16, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double rgbD = vc.rgbD[i] * rgbC[i];
        const double af = std::pow(vc.fl * std::abs(rgbD) / 100.0, 0.42);
        rgbA[i] = signum(rgbD) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double bb = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(bb, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double eHue = 0.25 * (std::cos(hue * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, bb) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Tone comes from luminance and not from the CAM16 J, which is why solveToArgb has to search for
// J. Alpha plays no part.
Hct Hct::fromColor(const ColorF& c)
{
    using hct_detail::linearize01;
    const double r = linearize01(c.r), g = linearize01(c.g), b = linearize01(c.b);
    const Cam16 cam = Cam16::fromLinearRgb(r, g, b);
    const double y = 100.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
    return {cam.hue, cam.chroma, lstarFromY(y)};
}

std::uint32_t Hct::solveToArgb(double hue, double chroma, double tone)
{
    using namespace hct_detail;
    // With almost no chroma, or at black or white, hue has no visible effect, and the search would
    // start from a J near zero for black.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return greyFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    std::uint32_t found = 0;
    if (findByJ(hue, chroma, y, found))
        return found;
    // Out of gamut: the most colourful in-gamut colour at this hue and tone.
    std::uint32_t best = greyFromLstar(tone);
    // Bisects chroma: lo is known to work, with grey standing for 0, and hi has failed. This
    // relies on the displayable chromas forming one range from 0 up. A chroma of 48 narrows to
    // 1e-4 in 19 halvings.
    double lo = 0.0, hi = chroma;
    for (int i = 0; i < 40 && hi - lo > 1e-4; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (findByJ(hue, mid, y, found)) {
            best = found;
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

// Hue and chroma have no setters, so cached entries cannot go stale. Even this const call may
// insert into the map, so threads sharing one palette need their own locking.
std::uint32_t TonalPalette::tone(int t) const
{
    auto it = m_cache.find(t);
    if (it != m_cache.end())
        return it->second;
    const std::uint32_t v = Hct::solveToArgb(m_hue, m_chroma, t);
    m_cache.emplace(t, v);
    return v;
}

}  // namespace pel
