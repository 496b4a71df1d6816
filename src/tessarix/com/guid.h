#pragma once
// A class identifier (GUID), in its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessarix::com {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Reads "{...}" (braces required, hexadecimal digits in either letter case).
    static std::optional<Guid> parse(std::string_view text);
    // "{0002DF01-0000-0000-C000-000000000046}", upper-case digits.
    std::string toString() const;
    bool isNull() const { return *this == Guid{}; }

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

// Whether a text has the form of a class identifier in braces.
bool isClsidText(std::string_view text);

}  // namespace tessarix::com
