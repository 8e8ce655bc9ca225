/*
 * Builds a new module's EEPROM image and moves whole images between memory and a raw file. An
 * empty result from the read means no file yet, the case in which TCameraModel starts from the
 * default image instead. The functions share no state, and failures of the system calls reach the
 * caller as exceptions carrying the errno text.
 */
#include "sim/eeprom_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "sim/port_rates.h"

namespace sim {

namespace {

// Reads errno when called, so nothing that can change errno may run between the failure and this
// call.
std::runtime_error FileError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TEepromImage DefaultEepromImage(int factoryBaud) {
    TEepromImage image;
    image.fill(0xFF);  // cells never written read as erased
    // A header naming the chip, then the settings block.
    const uint8_t header[] = {'V', 'C', '0', '7', '0', '3', 0x10};
    std::copy(std::begin(header), std::end(header), image.begin());
    image[EepromControlInterface] = 0x01;  // the serial line
    // Clears 0x0008 to 0x0018, 17 bytes; the first two then take the divider, so this fill must
    // come before it.
    std::fill(image.begin() + EepromRateDivider, image.begin() + EepromPictureSize, 0x00);
    const TPortRate* divider = &PortRates[std::size(PortRates) - 1];  // 115200
    for (const TPortRate& rate : PortRates) {
        if (rate.Baud == factoryBaud) {
            divider = &rate;
            break;
        }
    }
    image[EepromRateDivider] = divider->High;
    image[EepromRateDivider + 1] = divider->Low;
    image[EepromPictureSize] = 0x00;  // 640 x 480
    image[EepromCompression] = 0x35;
    return image;
}

std::optional<TEepromImage> ReadEepromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a missing file counts as no image; any other open failure throws, so an unreadable
        // file is not taken for a new module.
        if (errno == ENOENT) return std::nullopt;
        throw FileError("cannot read the EEPROM file", path);
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // The copy below has no bound of its own, so this check keeps it inside the array.
    if (bytes.size() != EepromSize)
        throw std::runtime_error("the EEPROM file " + path + " is " + std::to_string(bytes.size()) +
                                 " bytes, not " + std::to_string(EepromSize) +
                                 " (a raw image of addresses " + "0000 to 00FF)");
    TEepromImage image;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

void WriteEepromFile(const std::string& path, const TEepromImage& image) {
    // The temporary file sits beside the file, so that the rename replaces it at once.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw FileError("cannot write the EEPROM file", path);
    ::fchmod(fd, 0644);  // mkstemp's 0600 would stay after the rename
    size_t done = 0;
    // A write may take only part: after 100 of 256 bytes, the next asks for 156 from offset 100.
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that path does not come to name data still unwritten.
    const bool written = done == image.size() && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // close and unlink can change errno, so the first failure's value is kept and put back for
        // the message.
        const int failure = written ? errno : saved;
        ::unlink(temporary.c_str());
        errno = failure;
        throw FileError("cannot write the EEPROM file", path);
    }
}

}  // namespace sim
