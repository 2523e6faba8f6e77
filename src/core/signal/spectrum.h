#pragma once
// What the oscilloscope computes over the stretch between its time markers: the RMS value and
// the amplitude spectrum.
#include <span>
#include <vector>

namespace zentyl {

// RMS of samples[from .. to-1] about the mean of samples[from .. to] (both ends included), in
// millivolts, rounded. 0 when the stretch is empty or lies outside the samples.
int StretchRmsMillivolts(std::span<const int> samples, int from, int to);

struct Spectrum {
    std::vector<double> amplitude;  // per bin, in converter counts
    int length = 0;                 // samples analysed (N)
    int size = 0;                   // transform size: N for the direct transform, else M
    int bin_pixels = 1;             // bar width on the plot
    // Frequency of a bin in kHz.
    double BinKHz(int bin) const;
};

// The amplitude spectrum of samples[from .. to-1] with the mean of samples[from .. to]
// removed. direct: a discrete Fourier transform of the N values, bins 0 .. N/2, two pixels
// per bin (one sample per pixel on the plot). Otherwise the values zero-padded to M, the
// smallest power of two of at least 16 and at least N, through RealFft: bins 0 .. M/2, one pixel
// each. Amplitudes are 2/size times the magnitude of each bin; the Nyquist bin's too, so no
// bin is negative. An empty or out-of-range stretch gives no bins.
Spectrum AmplitudeSpectrum(std::span<const int> samples, int from, int to, bool direct);

// Bar heights: the largest amplitude is `full_height` pixels; all 0 when every amplitude is 0.
std::vector<int> BarHeights(std::span<const double> amplitude, int full_height);

}  // namespace zentyl
