// Automatic axis scales: limits that divide into a number of divisions of nice sizes.
#pragma once

#include <cstdint>

// Widens a..b (either order) to limits that are multiples of a nice division size (mantissas
// 10 12 15 16 20 25 30 40 50 60 75 80 100 120 150), trying the division count, then twice and
// four times it. Equal limits are first widened by divisions × min_division / 2 each side.
// 1 with the nice limits, 0 with the working limits when none was found.
int auto_scales2(double a, double b, int32_t divisions, double min_division, double* out_min,
                 double* out_max);

// Replaces *min and *max by limits with a step of round_it(span / divisions, 'x') (at least
// min_step), max rounded up to a step. 0 (limits untouched) when min is not below max.
int auto_scales(double* min, double* max, int32_t divisions, double min_step);

// value rounded to one significant digit: 'n' toward minus infinity, 'x' toward plus infinity,
// any other mode away from zero.
double round_it(double value, char mode);
