// RealFft over FFTW. FFTW uses the negative exponent and keeps the spectrum of real data as
// n/2 + 1 complex numbers; the adapter conjugates and packs (or unpacks) between the two.
#include "core/signal/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace zentyl {

namespace {

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using RealBuffer = std::unique_ptr<double[], FftwFree>;
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

// FFTW's planner is not thread-safe, its plans are: plans are made once per size and direction
// under a lock and then executed on the caller's own buffers. fftw_malloc aligns every buffer
// alike, which the new-array execute functions require.
class PlanCache {
  public:
    ~PlanCache() {
        for (auto& entry : plans_)
            fftw_destroy_plan(entry.second);
    }
    fftw_plan Get(int n, bool inverse, double* real, fftw_complex* spectrum) {
        std::lock_guard<std::mutex> hold(lock_);
        auto& plan = plans_[{n, inverse}];
        if (plan == nullptr) {
            // FFTW_ESTIMATE leaves the arrays' contents alone while planning.
            plan = inverse ? fftw_plan_dft_c2r_1d(n, spectrum, real, FFTW_ESTIMATE)
                           : fftw_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE);
            if (plan == nullptr) throw std::runtime_error("FFTW: no plan");
        }
        return plan;
    }

  private:
    std::mutex lock_;
    std::map<std::pair<int, bool>, fftw_plan> plans_;
};

PlanCache& Plans() {
    static PlanCache cache;
    return cache;
}

}  // namespace

void RealFft(std::span<double> data, int n, bool inverse) {
    if (n < 1 || (n & (n - 1)) != 0 || static_cast<std::size_t>(n) > data.size()) {
        throw std::invalid_argument("RealFft: n must be a power of two within the data");
    }
    if (n == 1) return;
    const int half = n / 2;
    RealBuffer real(static_cast<double*>(fftw_malloc(sizeof(double) * n)));
    ComplexBuffer spectrum(
        static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (half + 1))));
    if (!real || !spectrum) throw std::bad_alloc();
    const fftw_plan plan = Plans().Get(n, inverse, real.get(), spectrum.get());
    if (!inverse) {
        std::copy(data.begin(), data.begin() + n, real.get());
        fftw_execute_dft_r2c(plan, real.get(), spectrum.get());
        data[0] = spectrum[0][0];
        data[1] = spectrum[half][0];
        for (int k = 1; k < half; ++k) {
            data[2 * k] = spectrum[k][0];
            data[2 * k + 1] = -spectrum[k][1];
        }
        return;
    }
    spectrum[0][0] = data[0];
    spectrum[0][1] = 0;
    spectrum[half][0] = data[1];
    spectrum[half][1] = 0;
    for (int k = 1; k < half; ++k) {
        spectrum[k][0] = data[2 * k];
        spectrum[k][1] = -data[2 * k + 1];
    }
    fftw_execute_dft_c2r(plan, spectrum.get(), real.get());
    // FFTW's inverse leaves the factor n in: dividing by it gives the samples back, as the
    // packed convention promises.
    for (int j = 0; j < n; ++j)
        data[j] = real[j] / n;
}

}  // namespace zentyl
