// The About dialog's QR code: the module grid of a text at error-correction level High.
#pragma once

#include <string>
#include <vector>

namespace qrcode {

struct qr_image {
    std::vector<bool> modules;  // size x size, row-major (y * size + x); true = dark
    int size = 0;               // modules per side

    bool dark(int x, int y) const { return modules[static_cast<size_t>(y) * size + x]; }

    // The smallest symbol that holds the text in byte mode at level High, mask chosen by the encoder.
    static qr_image create(const std::string& text);
};

}  // namespace qrcode
