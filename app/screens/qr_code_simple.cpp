// The QR grid through qrcodegen, copied row by row.
#include "screens/qr_code_simple.h"

#include <qrcodegen.hpp>

namespace qrcode {

qr_image qr_image::create(const std::string& text)
{
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::HIGH);
    qr_image out;
    out.size = code.getSize();
    out.modules.reserve(static_cast<size_t>(out.size) * out.size);
    for (int y = 0; y < out.size; ++y) {
        for (int x = 0; x < out.size; ++x) {
            out.modules.push_back(code.getModule(x, y));
        }
    }
    return out;
}

}  // namespace qrcode
