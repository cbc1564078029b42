// The body that a plain-order conversion of Raw2Hgt or Hgt2Raw must write,
// computed sample by sample with the reference scaling rule.
#pragma once

#include "fieldkit/field.hpp"
#include "fieldkit/scale.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Every complete sample of `inBytes` bytes in `body`, scaled by `factor`, as
// its low `outBytes` bytes.
inline std::string scaledBody(std::string_view body, std::size_t inBytes, std::size_t outBytes, float factor)
{
    std::string out;
    for (std::size_t at = 0; inBytes > 0 && at + inBytes <= body.size(); at += inBytes) {
        const auto v = fieldkit::loadSample(reinterpret_cast<const std::uint8_t*>(body.data() + at), inBytes);
        const auto scaled = static_cast<std::uint32_t>(fieldkit::scaleSample(v, factor));
        for (std::size_t i = 0; i < outBytes; ++i)
            out += static_cast<char>(scaled >> (8 * i));
    }
    return out;
}

} // namespace fuzz
