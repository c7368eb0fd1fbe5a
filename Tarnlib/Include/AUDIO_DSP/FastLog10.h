// Decimal logarithms of many values at once, several values per instruction where the
// processor has AVX2, within a known absolute error of std::log10. For callers that take
// their decision from the fast values only when it is clear by more than that error, and
// otherwise compute again with std::log10.
#pragma once

// Largest difference from std::log10 of any value the fast form gives (the series and the
// roundings stay below 1e-13 over the whole range of doubles).
constexpr double kFastLog10Err = 1e-12;

// out[i] = log10(x[i]) within kFastLog10Err, and 0 where x[i] is 0. False, with out left
// undefined, when the fast form is not available here or a value is neither 0 nor a positive
// normal number: the caller then takes std::log10.
bool FastLog10(const double* x, double* out, int n);
