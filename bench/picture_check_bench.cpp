// Picture check benchmark: one check of the simulated camera's 640 x 480
// picture, at each of the two scales, the median of many runs; and the same
// picture with an end marker in the middle of its data, which the check
// notices half way.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/support/row.h"
#include "jpeg/picture_check.h"
#include "sim/test_picture.h"

namespace {

constexpr int Runs = 200;

double MedianMs(const std::vector<uint8_t>& picture, TCheckScale scale) {
    std::vector<double> ms;
    ms.reserve(Runs);
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const TPictureCheck check = CheckPicture(picture.data(), picture.size(), scale);
        const auto end = std::chrono::steady_clock::now();
        if (i == 0 && check.Damaged) std::fprintf(stderr, "  %s\n", check.Message.c_str());
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + Runs / 2, ms.end());
    return ms[Runs / 2];
}

QString Figure(double ms) { return QString::number(ms, 'f', 2) + " ms"; }

}  // namespace

int main() {
    const std::vector<uint8_t> clean = sim::MakeTestPicture(640, 480, 1);
    std::vector<uint8_t> damaged = clean;
    damaged[clean.size() / 2] = 0xFF;
    damaged[clean.size() / 2 + 1] = 0xD9;
    std::fprintf(stderr, "picture: 640 x 480, %zu bytes\n", clean.size());
    const QString size = QString::number(double(clean.size()) / 1024, 'f', 0) + " KB";
    bench::Row("check of a 640 x 480 picture (" + size + "), 1/8 scale",
               Figure(MedianMs(clean, TCheckScale::Eighth)), "a few ms");
    bench::Row("check of a 640 x 480 picture (" + size + "), full size",
               Figure(MedianMs(clean, TCheckScale::Full)), "a few ms");
    bench::Row("check of that picture with an end marker in its middle, 1/8 scale",
               Figure(MedianMs(damaged, TCheckScale::Eighth)), "a few ms");
    return 0;
}
