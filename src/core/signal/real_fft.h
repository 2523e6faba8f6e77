#pragma once
// Fast Fourier transform of real data, in place, in the packed layout the oscilloscope's
// spectrum reads:
//   data[0]            F(0), real (the sum of the samples)
//   data[1]            F(n/2), real (the Nyquist term)
//   data[2k], [2k+1]   real and imaginary part of F(k), 0 < k < n/2
// with F(k) = sum over j of x(j) * exp(+2*pi*i*j*k/n) (positive exponent).
#include <span>

namespace zentyl {

// Forward (inverse false): the n samples become the packed spectrum, unscaled. Inverse: the
// packed spectrum becomes n samples, divided by n/2, so forward then inverse gives back the
// input. n must be a power of two no larger than data.size(); n = 1 leaves data unchanged.
// Throws std::invalid_argument otherwise.
void RealFft(std::span<double> data, int n, bool inverse);

}  // namespace zentyl
