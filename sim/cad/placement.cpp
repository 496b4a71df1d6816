/*
 * Builds, combines and applies 4 by 4 placements held as flat column-major vectors, where row r of
 * column c is element c * 4 + r. The functions share that layout and do not check that a matrix
 * has 16 elements.
 */
#include "sim/cad/placement.h"

#include <cmath>
#include <numbers>

namespace sim::cad {

const Placement& identityPlacement() {
    static const Placement m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return m;
}

Placement multiplyPlacements(const Placement& outer, const Placement& inner) {
    Placement out(16, 0.0);
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            // Sums into zeroed elements. For shifts of 10 (outer) and 5 (inner) along x, out[12] =
            // 1 * 5 + 10 * 1 = 15.
            for (std::size_t k = 0; k < 4; ++k) out[col * 4 + row] += outer[k * 4 + row] * inner[col * 4 + k];
        }
    }
    return out;
}

Placement rotationPlacement(const std::vector<double>& axis, double degrees, const std::vector<double>& offset) {
    Placement m = identityPlacement();
    // An axis of zero length, or not of three numbers, leaves the rotation as identity; the offset
    // still applies.
    const double length = axis.size() == 3 ? std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) : 0.0;
    if (length > 0.0) {
        const double u[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
        const double a = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // Rodrigues' rotation: R = c I + s [u]x + (1 - c) u u^T, stored column by column.
        const double cross[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
        // For 90 degrees about z, m[1] becomes 1 and m[4] becomes -1, turning x into y.
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t col = 0; col < 3; ++col)
                m[col * 4 + row] = (row == col ? c : 0.0) + s * cross[row][col] + (1.0 - c) * u[row] * u[col];
        }
    }
    for (std::size_t k = 0; k < 3 && k < offset.size(); ++k) m[12 + k] = offset[k];
    return m;
}

std::vector<double> applyPlacement(const std::vector<double>& values, const Placement& m, bool withTranslation) {
    std::vector<double> out(values.size());
    // Adding to k avoids unsigned wrap-around on empty input. With 7 values, the seventh comes out
    // as 0.
    for (std::size_t k = 0; k + 2 < values.size(); k += 3) {
        for (std::size_t row = 0; row < 3; ++row) {
            double v = m[row] * values[k] + m[4 + row] * values[k + 1] + m[8 + row] * values[k + 2];
            if (withTranslation) v += m[12 + row];
            out[k + row] = v;
        }
    }
    return out;
}

}  // namespace sim::cad
