#pragma once
// Placements of occurrences as the simulated CADs answer them: 4 by 4 matrices of 16 numbers,
// column-major (the rotation's columns in 0-2, 4-6 and 8-10, the translation in 12-14).
#include <vector>

namespace sim::cad {

using Placement = std::vector<double>;

const Placement& identityPlacement();
// `outer` applied after `inner`: the placement in the top of an occurrence placed by `inner`
// in a parent that `outer` places in the top.
Placement multiplyPlacements(const Placement& outer, const Placement& inner);
// The rotation by `degrees` about `axis` (need not be of unit length) followed by the
// translation `offset` (three numbers).
Placement rotationPlacement(const std::vector<double>& axis, double degrees, const std::vector<double>& offset);
// Every three numbers placed: R p + t (points, withTranslation) or R p (directions).
std::vector<double> applyPlacement(const std::vector<double>& values, const Placement& m, bool withTranslation);

}  // namespace sim::cad
